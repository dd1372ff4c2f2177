// The "analog" family's list: one line per type record.
#include "modules/analog/analog_types.h"

#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"
#include "modules/analog/chorus.h"
#include "modules/analog/comb.h"
#include "modules/analog/compressor.h"
#include "modules/analog/constant.h"
#include "modules/analog/delay.h"
#include "modules/analog/envelope.h"
#include "modules/analog/first_order_filter.h"
#include "modules/analog/gain.h"
#include "modules/analog/hold.h"
#include "modules/analog/inverter.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/level.h"
#include "modules/analog/lfo.h"
#include "modules/analog/logic.h"
#include "modules/analog/midi_controllers.h"
#include "modules/analog/noise.h"
#include "modules/analog/on_off.h"
#include "modules/analog/panpot.h"
#include "modules/analog/phaser.h"
#include "modules/analog/player.h"
#include "modules/analog/plus.h"
#include "modules/analog/polykey.h"
#include "modules/analog/portamento.h"
#include "modules/analog/reverberator.h"
#include "modules/analog/second_order_filter.h"
#include "modules/analog/selector.h"
#include "modules/analog/sync_lfo.h"
#include "modules/analog/tone_wheel.h"
#include "modules/analog/shifter.h"
#include "modules/analog/start_stop_send.h"
#include "modules/analog/static_filters.h"
#include "modules/analog/sync_delay.h"
#include "modules/analog/sync_ping_pong_delay.h"
#include "modules/analog/transport.h"
#include "modules/analog/tremolo.h"
#include "modules/analog/variable_filter.h"
#include "modules/analog/vca.h"
#include "modules/analog/vco.h"
#include "modules/analog/vcs.h"
#include "modules/analog/venvelope.h"
#include "modules/analog/vkeyboard.h"
#include "modules/analog/volume.h"

namespace {

// Collects the addresses of the type records that the included module headers declare, and hands
// them out as one read-only table. The entries are pointers, so no record is copied and a reader
// sees the object its module defines. Reading the table creates no module; that takes a separate
// call through a record. Position carries meaning, because the header promises the catalogue's
// order, which differs from the alphabetical run of most includes. A new type therefore needs its
// header above and one line at the right place here.
const t_type_record* const kRecords[] = {
    &constant_type,
    &lfo_type,
    &sync_lfo_type,
    &vco_type,
    &tone_wheel_type,
    &vcs_type,
    &noise_type,
    &player_type,
    &vlowpass2_type,
    &vhighpass2_type,
    &vlowpass4_type,
    &bandpass2_type,
    &lowpass1_type,
    &lowpass2_type,
    &sbandpass2_type,
    &highpass1_type,
    &vbandpass2_type,
    &comb_type,
    &volume_type,
    &slider_type,
    &knob_type,
    &lin_gain_type,
    &gain_type,
    &gain2_type,
    &gain3_type,
    &gain4_type,
    &adsr_type,
    &vadsr_type,
    &adar_type,
    &vadar_type,
    &rms_type,
    &portamento_type,
    &vca_type,
    &panpot_type,
    &delay_type,
    &static_delay_type,
    &sync_delay_type,
    &sync_ping_pong_delay_type,
    &hold_type,
    &inverter_type,
    &compressor_type,
    &tremolo_type,
    &shifter_type,
    &phaser_type,
    &flanger_type,
    &stereo_chorus_type,
    &reverberator_type,
    &polyvkey_type,
    &polykey_type,
    &keyboard_type,
    &vkeyboard_type,
    &damper_type,
    &mod_wheel_type,
    &breath_ctrl_type,
    &pitch_wheel_type,
    &after_touch_type,
    &level_type,
    &audio_in_type,
    &stereo_audio_in_type,
    &audio_out_type,
    &stereo_audio_out_type,
    &master_recorder_trig_type,
    &not_type,
    &and_type,
    &nand_type,
    &or_type,
    &nor_type,
    &xor_type,
    &less_type,
    &toggle_type,
    &plus_type,
    &mix2_type,
    &mix3_type,
    &mix4_type,
    &mix5_type,
    &polymixer_type,
    &selector2_type,
    &selector3_type,
    &selector4_type,
    &selector_type,
    &on_off_type,
    &on_off2_type,
    &on_off3_type,
    &on_off4_type,
    &transport_type,
    &master_sync_input_type,
};

}  // namespace

// The span refers to static storage, so it stays valid for the whole run and the caller has
// nothing to free. Both the pointers and the records behind them are const, so a caller can look
// up and create through them but can't reorder or replace an entry.
std::span<const t_type_record* const> analog_type_records()
{
    // The array converts to a span whose length comes from the array's own bound, so a line added
    // or removed above is counted without a separate total to maintain.
    return kRecords;
}
