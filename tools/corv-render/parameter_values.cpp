// What the values of the module types' parameters mean (see the header).
#include "tools/corv-render/parameter_values.h"

#include <cstring>

namespace {

// The division table of the tempo-synced modules: a length in sixteenth
// notes for each step (the clock runs at 240 ticks a beat, a sixteenth is 60).
const char* const kSteps =
    "the length of one delay or cycle, from the tempo (the transport's, or the module's own clock):"
    "\n\n  | steps_param | sixteenth notes | beats | seconds at 120 BPM |\n  |---|---|---|---|\n  | 0 | 1/4 | 1/16 | 0.031 |\n  | 1 | 1/2 | 1/8 | 0.062 |\n  | 2 | 1 | 1/4 | 0.125 |\n  | 3 | 4/3 | 1/3 | 0.167 |\n  | 4 | 2 | 1/2 | 0.250 |\n  | 5 | 8/3 | 2/3 | 0.333 |\n  | 6 | 3 | 3/4 | 0.375 |\n  | 7 | 4 | 1 | 0.500 |\n  | 8 | 5 | 5/4 | 0.625 |\n  | 9 | 6 | 3/2 | 0.750 |\n  | 10 | 7 | 7/4 | 0.875 |\n  | 11 | 8 | 2 | 1.000 |\n  | 12 | 9 | 9/4 | 1.125 |\n  | 13 | 10 | 5/2 | 1.250 |\n  | 14 | 12 | 3 | 1.500 |\n  | 15 | 13 | 13/4 | 1.625 |\n  | 16 | 14 | 7/2 | 1.750 |\n  | 17 | 15 | 15/4 | 1.875 |\n  | 18 | 16 | 4 | 2.000 |\n  | 19 | 20 | 5 | 2.500 |\n  | 20 | 24 | 6 | 3.000 |\n  | 21 | 28 | 7 | 3.500 |\n  | 22 | 32 | 8 | 4.000 |\n  | 23 | 48 | 12 | 6.000 |\n  | 24 | 64 | 16 | 8.000 |\n";

// Shared by the linear rows of adsr, vadsr, adar and vadar. The exponential choice ties in with
// kEnvelopeAttack: a stage that only approaches its target covers all but e^-2π, about 0.2 %, in
// the set time, then takes the remainder in one step at the end. Like every text here it closes
// with its own newline, because parameter_values adds none.
const char* const kEnvelopeLinear = "0 exponential segments (each stage approaches its target), 1 straight lines.\n";
// Used by six of the seven sequencer types; sequencer_cv has its own wording. Worked at 120 beats
// per minute: 2 beats a second times 240 pulses is 480 pulses a second, so a step of 60 pulses
// lasts 0.125 s, the same figure kSteps gives for one sixteenth note.
const char* const kSeqClockSource =
    "0 the sequencer's own clock at `tempo_coarse` + `tempo_fine` / 10 beats per minute (240 clock pulses a beat, "
    "a step of 60 pulses is a sixteenth note); 1 the clock signal on inlet 1 (Sync Signal), high from 0.1 V; "
    "2 (the switch's third position) holds the clock where it stands, so the steps stop advancing.\n";
// Kept apart from kSeqClockSource because sequencer_cv treats a 2 differently: here each value
// other than 0 selects the clock signal on inlet 1, so no setting holds the clock. Merging the two
// texts would promise a pause position that this type does not have.
const char* const kSeqClockSourceCv =
    "0 the sequencer's own clock at `tempo_coarse` + `tempo_fine` / 10 beats per minute (240 clock pulses a beat, "
    "a step of 60 pulses is a sixteenth note); 1 and every other value the clock signal on inlet 1 (Sync Signal), "
    "high from 0.1 V.\n";
// The same five modes serve all seven sequencer types. Modes 3 and 4 are easy to confuse: 3
// shuffles the pattern's own steps, while 4 draws afresh at each step, so with 4 a step can come
// twice running and another can stay out for a long time.
const char* const kSeqPlayMode = "0 forward, 1 backward, 2 pendulum (forward, then back), 3 a random order "
                                 "of the pattern's steps, 4 a random step each time.\n";
// The remark about song mode concerns only the types that also have mode, songs and current_song
// rows: sequencer_dg_s, sequencer_sg_s, sequencer_cv_s and sequencer. For sequencer_dg,
// sequencer_sg and sequencer_cv only the pattern half of the sentence applies.
const char* const kSeqOnce = "1 plays the pattern (or, in song mode, the song) once and stops; 0 loops.\n";
const char* const kSeqSwing = "0 to 0.5: every second step comes late by swing \u00d7 60 clock pulses "
                              "(0.5 delays it by half a step).\n";
// One text for each switch of on_off to on_off4, ten rows in all. The fade is a fixed number of
// samples, so its length in seconds shrinks as the rate rises: 4000 samples are 0.091 s at 44100
// Hz, 0.083 s at 48000 Hz and 0.042 s at 96000 Hz.
const char* const kSwitch = "1 passes the signal, 0 silences it; a change fades over 4000 samples "
                            "(about 0.09 s at 44100 Hz) instead of clicking.\n";
// Gives no upper limit, so the one sentence fits selector2, selector3 and selector4. Mind the
// offset of one between the value and the inlet's number: state 3 of selector4 passes inlet 4.
const char* const kSelector = "the inlet passed to the outlet, counted from 0 (0 is inlet 1).\n";
// A template: parameter_values puts the row's inlet number, 2 or 3 for the filters that use it, in
// place of %d. Worked: with depth 1 an inlet voltage of 2 V multiplies the cutoff by 2^2 = 4 and
// -1 V halves it; with depth 0.5 the same 2 V only doubles it. A row using this text needs a real
// inlet number, or the output would read "inlet 0".
const char* const kFilterModulation =
    "depth of the cutoff modulation by inlet %d, in octaves per volt: the cutoff is multiplied by "
    "2^(inlet voltage \u00d7 depth); 0 (the default) leaves the inlet without effect, 1 at the control's "
    "middle, about 4.89 at its top.\n";

// For the amplitude rows of volume, slider, knob and gain to gain4. Worked: position 64 gives 2
// (64/127)^2 = 0.51, about -6 dB, and position 90 gives 1.004, so 0 dB is met closely but not
// exactly. Other modules square the position with other constants (see kModalAmplitude and the
// player's volume), so their positions cannot be compared one to one.
const char* const kSquareGain =
    "the gain factor, 0 to 2: the control follows a square law, position p giving 2 (p/127)^2 (1, 0 dB, near "
    "position 90; 2, +6 dB, at the top); a change from the panel or a message glides over 4000 samples (0.09 s at "
    "44100 Hz), a state value takes effect at once; 0 (the default) silences.\n";
// Used by volume, slider and knob, where the message moves only the sounding gain. With amplitude
// at 0.5 the signal glides up to 1 while the stored value stays 0.5. This is the difference from
// kGainUnity, whose modules go on to save 1, so the two texts cannot be exchanged.
const char* const kVolumeUnity =
    "a message without a state line: the signal's gain glides to 1 (0 dB) over 4000 samples, while `amplitude` "
    "and the panel keep their value.\n";
// Written for gain4 with its four channels and shared with gain, gain2 and gain3, which have
// fewer. The message is twice the channel's number: 6 addresses the third channel, the one
// amplitude3 describes. Unlike the message in kVolumeUnity, it changes what a later state text
// holds.
const char* const kGainUnity =
    "messages 2, 4, 6 and 8 (one per channel) without a state line: the channel's gain glides to 1 (0 dB) over "
    "4000 samples, and the state then saves 1.\n";
// The texts for decay, release and the attack-release envelopes refer back to this law, so a
// change here changes what they say. Worked: position 16 gives (16/32)^2 = 0.25 s, 64 gives 4 s
// and 127 gives 15.75 s. The square puts the short times on a wide part of the control: its lowest
// quarter covers only the first second.
const char* const kEnvelopeAttack =
    "seconds the attack takes from the present level to the peak 1: the control gives (p/32)^2 seconds, 0 to "
    "15.75 (1 s at position 32); straight segments land on the peak, exponential ones cover all but e^-2\u03c0 "
    "(0.2 %) of the way in this time and take the rest at its end.\n";
// Points at sustain and attack by key, so it suits only types that list both, which adsr and vadsr
// do. The value is a time for the whole fall and not a slope: position 64 means 4 s whether the
// fall ends at 0.9 or at 0.1.
const char* const kEnvelopeDecay = "seconds from the peak down to `sustain`, on the law of `attack`.\n";
// For adsr and vadsr. The control moves in steps of 1/127, so exactly one half cannot be dialled:
// position 63 gives 0.496 and 64 gives 0.504. In vadsr the level stated here is then multiplied by
// the factor that sustain_mod describes.
const char* const kEnvelopeSustain =
    "the level held while the gate stays on (from 0.1 V), 0 to 1 (position p gives p/127).\n";
// The fall starts from wherever the envelope stands when the gate drops, which need not be the
// sustain level: a key let go during the attack releases from a lower point. The adar and vadar
// rows have a text of their own, since with mode 0 their release begins without waiting for the
// gate.
const char* const kEnvelopeRelease =
    "seconds from the level where the gate falls (below 0.1 V) down to 0, on the law of `attack`.\n";
// A template like kFilterModulation: vadsr fills in inlets 2, 3 and 5 for attack, decay and
// release, vadar 2 and 3. Inlet 4 of vadsr acts on a level and has its own text. Worked with depth
// 2: 1.5 V divides the time by 2^(1 × 2) = 4, 0.5 V leaves it, and 0 V divides it by 2^-1, so an
// unwired inlet doubles it. Raising the depth therefore slows a stage whose inlet is not wired.
const char* const kEnvelopeTimeMod =
    "the depth of inlet %d's control of the stage's time, read when a note starts: the time is divided by "
    "2^((inlet voltage - 0.5) \u00d7 depth), so 0.5 V leaves it as set, each volt above halves it `depth` times "
    "and an unwired inlet (0 V) lengthens it by 2^(depth / 2); 0 (the default) to 7.94 (position p gives p/16).\n";

// Shared by polyvkey, polykey, keyboard and vkeyboard. Note 60 gives 0 V whatever the stretch, so
// the tuning opens out from middle C. Worked: note 72 gives 1 V × 1.02 = 1.02 V and note 48 gives
// -1.02 V, so at this setting the error grows by 0.02 V with each octave away from the centre.
const char* const kKeyStretch =
    "the size of the octave: a note's pitch is (note - 60) / 12 V \u00d7 stretch, so 1 (the default, position 64) "
    "is one volt per octave; 0.98 to 1.0197 (an octave of 0.98 V to 1.02 V, a stretched tuning).\n";
// The offset runs from 0 upwards, so it can only raise a note, never lower it. At one volt per
// octave a semitone is 1/12 = 0.083 V, so the top setting of 0.02 V is at most 0.24 of a semitone.
// The same four keyboard types use it as use kKeyStretch.
const char* const kKeyError =
    "volts, 0 to 0.02: each new note's pitch gets a random offset between 0 and this (0.02 V is a quarter of a "
    "semitone); 0 (the default) none.\n";
// Only polyvkey and vkeyboard have this row. Worked for velocity 64: curve 1 gives 0.5, curve 2
// would give 0.25 and curve 0.5 gives 0.71. The division is by 128, so the hardest press, 127,
// gives 0.992 with curve 1, and 1 is reached only with curve 0.
const char* const kKeyCurve =
    "the exponent of the velocity outlet, (velocity / 128)^curve: 1 (the default, position 64) linear, "
    "position p giving p / 64 (0 makes every key press 1, 1.98 at the top makes soft presses softer).\n";
// Shared by audio_out and stereo_audio_out. The switch covers one module only: in an instrument
// with several outputs the others go on sounding. The value has a state line, while the light in
// the next text merely shows it.
const char* const kAudioOutOn =
    "1 (the default) sends the inlets to the instrument's output; 0 sends nothing from this module.\n";
// Serves audio_out, stereo_audio_out and on_off to on_off4. Here and in the texts below, "no state
// line" marks a key that takes part in messages or in the panel but is not written to the saved
// state, so a reader does not look for it in a state text.
const char* const kLight = "the panel's light, lit while its switch is on; no state line.\n";
// First of the recorder texts, each used by both recorder and recorder2. It sets the order of use:
// choose a file with the eject button, close the dialog, then press Record. A Record sent before
// that is dropped and not kept for later, so it has to be sent again.
const char* const kRecorderRecord =
    "the Record button, no state line: starts recording into the chosen file; nothing happens before a file "
    "is chosen (the eject button) or while the file dialog is open.\n";
// The plain way to end a recording. The eject button ends one as well (see kRecorderChoose), and
// so does a falling gate when the trigger selector stands on Gate (see kRecorderTrigger).
const char* const kRecorderStop = "the Stop button, no state line: ends the recording and closes the file.\n";
// Although the selector has no line of its own, its choice survives in flags as the bit worth 32,
// set by default, so a new recorder clips softly. Worked: 0.5 passes unchanged either way; 0.9 is
// unchanged with hard clipping but bent with soft; 1.3 is cut to 1 with hard clipping.
const char* const kRecorderClipping =
    "the clipping selector, no state line (kept in `flags`): 1 soft, samples beyond \u00b10.7 bent towards \u00b11; "
    "0 hard, cut at \u00b11.\n";
// One text for four keys: mono, stereo, 8bit and 16bit. The player's lights of the same names have
// separate texts, because there each says for which kind of file it is lit.
const char* const kRecorderFormatLight =
    "a light of the chosen file's format, no state line; the recorder writes 16-bit stereo.\n";
// The selector's numbers are not the bits that save it: Trig is 1 here but 8 in flags, Gate is 2
// here but 16, and None is neither bit. Both recorder types list the row, and the closing sentence
// tells a reader of plain recorder why the gate choices have nothing to act on there.
const char* const kRecorderTrigger =
    "the Gate / Trig / None selector, no state line (kept in `flags`): 0 None, the gate is ignored; 1 Trig, "
    "a rising gate (above 0.1 V) on inlet 1 starts recording; 2 Gate, each span of high gate is recorded into "
    "the file. Only `recorder2` has the gate inlet.\n";
const char* const kRecorderClip =
    "the clip light, no state line: lit once a sample beyond \u00b11 reached the recorder since Record.\n";
// Two effects follow from the other texts: a running recording ends as soon as the button is
// pressed, before any new file is picked, and Record does nothing while the dialog is open.
// Choosing a file does not start recording.
const char* const kRecorderChoose =
    "the eject button, no state line: stops any recording and asks for the file (WAV or AIFF).\n";
// Percent encoding writes a space as %20, so such a path stays a single word; the player's file
// row uses Base64 instead, and the two forms are not interchangeable. As the line is not read
// back, editing the path in a state text does not redirect the recorder.
const char* const kRecorderFilename =
    "the chosen file's path, percent-encoded (\"empty\" before one is chosen); written, not read back: a "
    "restored recorder records nowhere until a file is chosen again.\n";
// Goes with the filename line: both record that a file was chosen, and neither restores that
// choice. A state text saying 10 still gives a recorder that needs its eject button pressed before
// it can record.
const char* const kRecorderFormat = "10 once a file was chosen, 0 before; written, not read back.\n";
// The value is a sum of bits. Worked: 40 is 32 + 8, soft clipping with Trig; 48 is 32 + 16, soft
// clipping with Gate; 0 is hard clipping with the gate ignored. A state saved during a recording
// may hold 33, and since the 1 is cleared on reading it comes back as 32, so loading a state does
// not start a recording.
const char* const kRecorderFlags =
    "the settings as bits: 32 soft clipping, 8 Trig, 16 Gate (1 recording and 2 the gate's last level are the "
    "module's own; recording is cleared on reading); 32 by default.\n";
// For each sequencer type, as kSeqTempoFine is. The panel counts from 0 and the tempo from 1:
// position 119 is 120 beats per minute and position 998 is 999. An out-of-range value is dropped
// and not pulled to the nearest limit, so 1200 leaves the earlier tempo in force.
const char* const kSeqTempoCoarse =
    "the own clock's tempo in beats per minute, 1 to 999 (the panel's position p gives p + 1); a value outside is "
    "ignored.\n";
// Adds to the coarse value and never replaces it: coarse 120 with fine 5 is 120.5 beats per
// minute, and the fastest tempo the pair can express is 999.9.
const char* const kSeqTempoFine = "tenths of a beat per minute added to `tempo_coarse`, 0 to 9.\n";
// The button is a request that waits for the clock. With the own clock at 120 beats per minute,
// 480 pulses a second, the wait is about 2 ms at most; with a clock signal on inlet 1 it lasts
// until that signal next rises, so a silent inlet keeps the sequencer from starting.
const char* const kSeqPlay =
    "the Play/Pause button, no state line: 1 starts, 0 pauses, at the next rising edge of the clock.\n";
// Waits for a clock edge like kSeqPlay. The difference between a 0 to play and this button is the
// position: pausing stays at the present step, stopping returns to the start.
const char* const kSeqStop =
    "the Stop button, no state line: stops at the next rising edge of the clock and goes back to the start.\n";
// The state text's counterpart of the Play and Stop buttons, which have no lines of their own. To
// make a saved instrument come up running, this is the key to set to 1.
const char* const kSeqCurrentState =
    "1 running, 0 stopped, as saved; the Play and Stop buttons and the start/stop inlet change it.\n";
// The range matches the 32 lines that kSeqPatterns announces: counting from 0, the last pattern is
// 31. A musician's "pattern 1" is therefore 0 in a state text.
const char* const kSeqCurrentPattern = "the pattern playing, counted from 0 (0 to 31).\n";
// Separate from current_pattern, so one pattern can be edited while another plays: current_pattern
// 0 with get_pattern 5 sounds the first pattern and shows the sixth.
const char* const kSeqGetPattern = "the pattern the panel shows for editing, counted from 0.\n";
// The count comes first and announces how many p lines belong to it, so the header and the lines
// have to stay together and in order when a state text is copied. The p row refers back to this
// entry for the meaning of its words.
const char* const kSeqPatterns =
    "the count of pattern lines that follow (32); each `p` line is one pattern in hexadecimal words (its last "
    "step, smooth and random-length settings, then its steps), written by the module and not meant for editing by "
    "hand.\n";
// Relies on the patterns entry standing in the same listing. Each type with a p row also has a
// patterns row, and a type added later needs both, or the reference leads nowhere.
const char* const kSeqP = "one saved pattern (see `patterns`).\n";
// Counted from 0, in step with the 8 song lines of kSeqSongs. Only the four types with songs have
// the row: sequencer_dg_s, sequencer_sg_s, sequencer_cv_s and sequencer.
const char* const kSeqCurrentSong = "the song selected, 0 to 7.\n";
// Decides which of the two selections counts: with 0 it is current_pattern, with 1 current_song,
// whose entries then name the patterns to play. It also gives once its meaning, since that key
// stops at the end of the pattern or of the song accordingly.
const char* const kSeqMode = "0 plays the selected pattern; 1 plays the selected song, its sequence of patterns.\n";
// The order of the numbers carries their meaning, as nothing on the line labels them: three
// numbers for the song as a whole, then five for each entry. Read that way, a song line with 4
// entries holds 3 + 4 × 5 = 23 numbers, and dropping one shifts the meaning of all that follow.
const char* const kSeqSongs =
    "the count of song lines that follow (8), each of decimal numbers: the first entry shown, the last and the "
    "start entry, then per entry its pattern, loop mark, loop times, repeats and play-mode change.\n";
// Used by flanger and by both sides of stereo_chorus. The control fixes samples while the state
// holds seconds. Worked: position 64 gives 4096 (64/127)^3 = 524 samples, 11.9 ms at 44100 Hz but
// 10.9 ms at 48000 Hz. At one sample per sample, going from there to the top takes 3572 samples,
// about 81 ms, during which the pitch slides.
const char* const kChorusDelay =
    "seconds, the base delay: the control gives 4096 (p/127)^3 samples whatever the engine's rate (0.093 s at "
    "44100 Hz); a new delay is approached one sample per sample, so a change slides the pitch instead of "
    "clicking.\n";
// Seconds printed as text are rounded, and this second value restores the exact delay. The check
// on agreement covers a change of rate: 0.01 s is 441 samples at 44100 Hz but 480 at 48000 Hz, so
// a saved 441 no longer agrees there and the seconds are used instead.
const char* const kChorusFdelay =
    "the base delay in samples, written after the delay in seconds so a reload keeps it exactly; read only when "
    "it agrees with the seconds at this rate.\n";
// The third of the saved delay values and the only one without effect on loading: the seconds
// decide, refined by sample_fdelay. Changing this number in a state text alters nothing.
const char* const kChorusIdelay = "the whole-sample delay in use when saved; written, not read back.\n";
// The two weights add up to 1, so the control crossfades and does not simply add the effect.
// Worked: 0.25 gives a quarter of the delayed signal and three quarters of the input; 1 leaves
// only the delayed signal, without the mix with the input that makes a chorus or flanger audible
// as such.
const char* const kChorusDepth =
    "the wet share, 0 to 1 (position p gives p/127): the output is depth \u00d7 delayed + (1 - depth) \u00d7 "
    "input.\n";
// Shows the value that the delay key holds in seconds, so a delay of 0.012 reads as 12. In
// stereo_chorus it serves the left and the right readout.
const char* const kChorusMilliseconds = "the panel's readout of the delay in milliseconds; no state line.\n";

// Ties one parameter of one module type to its explanation. The pointers refer to string literals,
// which live as long as the program, so nothing is owned or freed. A type has as many rows as it
// has explained keys, they need not stand together, and nothing checks for duplicates: a pair
// entered twice is printed twice.
struct Row {
    // The module type's name, compared whole and with case by parameter_values: rows of lfo are
    // not found when sync_lfo is asked for. It must not be null, since comparing a std::string
    // with a null pointer is undefined.
    const char* type;
    // The parameter's keyword, printed between backquotes at the start of its entry. It is unique
    // only together with type; cutoff, for example, belongs to many types. It must not be null,
    // because a std::string is built from it.
    const char* key;
    // Null has a meaning: it selects the shared kSteps table, as the steps_param rows of sync_lfo,
    // sync_delay and sync_ping_pong_delay do. Any other text has to end with a newline, since the
    // entries are joined without one.
    const char* text;  // may hold one %d, filled with the inlet of a filter's modulation
    // Read only when the text contains %d; the other rows hold 0. Besides the filters, the
    // envelope rows of vadsr and vadar fill it, for their time modulation. Inlets are numbered
    // from 1 here, so a 0 never names one.
    int inlet;
};

// The damping of a two-pole section, as the filters' "resonance" keeps it.
const char* const kFilterDamping =
    "the damping ratio of the filter's pole pair (its Q is 1 / (2 \u00d7 value)): near 1 no peak at the "
    "cutoff, the smaller the value the longer the filter rings there; the control sets "
    "(1 - position / 127)\u00b2 \u00d7 0.99 + 0.0001, from 0.9901 at its lowest to 0.0001 at its top "
    "(0.97 by default).\n";
// Used by lowpass2 alone; the filters with modulation inlets spell out their cutoff themselves so
// as to add the limit of 0.45 times the rate. Worked: 12.7 positions make an octave, so position 0
// is 16 Hz, 64 is about 526 Hz and 127 is 16 × 2^10 = 16384 Hz.
const char* const kFilterCutoffHz =
    "Hz, the frequency of the filter's pole pair; the control sets 16 \u00d7 2^(position / 12.7), "
    "16 Hz to 16384 Hz.\n";
const char* const kBandCentre =
    "the centre frequency as a fraction of the sampling rate (cycles per sample: the default 0.0113 is "
    "500 Hz at 44100 Hz), so it keeps its place in the band when the rate changes; the control sets "
    "16 \u00d7 2^(position / 12.7) Hz over the rate; held at 0.45 (90 % of half the rate).\n";

// The struck and bowed modal objects share these parameters.
const char* const kModalDamping =
    "the decay rate of every mode, per second: the sound falls as e^(-damping \u00d7 t), by 60 dB in "
    "6.9 / damping seconds (0.17 s at 40, the value the default arguments give); while the damper inlet is below "
    "0.1 V the decay is 500 times faster; the control sets 1024 \u00d7 e^(-position / 14), 1024 to 0.118.\n";
// The text for the six bowed types: the law of kModalDamping without its sentence on a damper
// inlet. The figure 6.9 is ln 1000, since 60 dB is a factor of 1000. Worked: position 64 gives a
// rate of 10.6 and a fall of 0.65 s, position 127 gives 0.118 and nearly a minute; a higher
// control position means less damping.
const char* const kBowedDamping =
    "the decay rate of every mode, per second: the sound falls as e^(-damping \u00d7 t), by 60 dB in "
    "6.9 / damping seconds (0.17 s at 40, the value the default arguments give); the control sets "
    "1024 \u00d7 e^(-position / 14), 1024 to 0.118.\n";
// Builds on damping, which sets the first mode's rate, and spreads it over the others. Worked with
// damp_freq 1: a mode at 9 times f1 has a square root of 3, so it decays 2^2 = 4 times as fast; at
// -1 a mode four times higher decays half as fast. The neutral value 0 lies at position 32, not at
// the control's middle, which gives 1.
const char* const kModalDampFreq =
    "how the decay grows with a mode's frequency f: the mode decays 2^((\u221a(f / f1) - 1) \u00d7 damp_freq) "
    "times as fast as the first mode (f1), so at 1 a mode four times higher decays twice as fast; 0 (the default) "
    "all alike, below 0 the high modes ring longer; the control sets position / 32 - 1, -1 to 2.97.\n";
// The struck objects' high-passed excitation.
const char* const kStruckHighpass =
    "a message without a state line (not saved: a reloaded object starts at 0): the share of the excitation on "
    "inlet 2, high-passed (a second-order high-pass, Q 1, at the unmodulated frequency of the highest mode sounding, held "
    "within 0.0003 and 0.45 times the rate), added to the modes' sound before `amplitude`: position p gives "
    "4 (p / 127)\u00b2, 4 at position 127; below position 1 (the default 0) the branch is left out.\n";
// Used well beyond the modal objects: for amp_freq and freq_dev of the struck and bowed types, and
// for delta_jet_filter of flute_resonator and organ. It spares the reader from tuning a value that
// has no audible result, while telling them why the line stands in the state text.
const char* const kModalKeptOnly = "kept in the state text; it does not change the sound.\n";
// Shared by the struck and the bowed types. Worked: position 45 gives a quarter, 64 gives 0.51 and
// 127 gives 1.99, about 6 dB above unity. The law nearly matches kSquareGain, but here position 90
// gives exactly 1.
const char* const kModalAmplitude =
    "a gain factor on the output, 0 to 1.99: the control sets (position / 90)\u00b2, 1 at position 90.\n";
// Shared by the struck and the bowed types. Worked with modulation 1 at 44100 Hz, where the limit
// is 19845 Hz: 1 V doubles each mode, so one at 12000 Hz would land at 24000 Hz and falls silent
// together with those after it. Bright objects thus lose their top modes as they are played
// higher, and get them back when the pitch comes down.
const char* const kModalModulation =
    "octaves per volt of inlet 3 (Pitch): every mode's frequency is multiplied by 2^(inlet 3 \u00d7 modulation), "
    "and the modes from the first pushed above 0.45 times the rate on fall silent; 1 (the default) is one volt per "
    "octave; the control sets 0 at its lowest, 1 at its middle, about 4.89 at its top.\n";
// The first of three texts that describe one formula; kBowVelocity defines w and kBowNoise adds a
// second term. Worked: at w = 0.04 the fraction is 0.0032 / 0.0032 = 1, its peak; at 0.4 it has
// dropped to 0.2, and at 0 there is no force. That grip which weakens as the slip grows is what
// keeps a bowed object sounding. A negative w reverses the force.
const char* const kBowForce =
    "the bow's friction: the force on the object is inlet 2 \u00d7 force \u00d7 0.08 w / (w\u00b2 + 0.0016), w the "
    "bow's speed against the object's, largest (inlet 2 \u00d7 force) at a difference of 0.04; 0 (the default) "
    "no friction, no sound; the control sets 4.6875 \u00d7 position, 0 to 595.\n";
// Worked together with kBowForce: velocity 0.2 and 1 V on inlet 1 against an object at rest give w
// = 0.2, and 0.08 × 0.2 / (0.04 + 0.0016) = 0.38 of the greatest force. Faster is thus not
// stronger: past a difference of 0.04 the friction falls.
const char* const kBowVelocity =
    "the bow's speed per volt of inlet 1: w = velocity \u00d7 inlet 1 - the object's speed under the bow; the "
    "control sets position / 180, 0 to 0.706; 0 by default.\n";
const char* const kBowNoise =
    "the roughness of the bow: adds noise \u00d7 inlet 2 \u00d7 a random number from 0 to 1, times w, to the "
    "force; the control sets 4.6875 \u00d7 position, 0 to 595; 0 by default.\n";

// For tube4 only; tube has a longer text that also covers its open end. Worked: position 64 gives
// about 0.71 and 127 nearly 1. The share applies again on each round trip, so 0.9 leaves 0.9^22,
// about a tenth, after 22 trips. The law given for the reverb's damping_coef is the same curve in
// another form, as 1 - cos x is 2 sin²(x/2).
const char* const kTubeDamping =
    "the share of the wave kept each time it comes back to the tube's input end, once a round trip: 0 (a new "
    "tube's value) lets a sound through once without ringing, near 1 the tube rings long; a control message sets "
    "about sin(\u03c0 \u00d7 position / 254), 0 to 0.9999; a state value beyond \u00b11 is refused.\n";

// The blown pipes' jet drive: the flute and the organ share it.
const char* const kJetCanalLength =
    "metres, the length of the flue channel the breath passes: the jet's speed changes each sample by "
    "(pressure - mouth pressure - 0.6 \u00d7 speed\u00b2) / (1.2 \u00d7 length \u00d7 rate), so a longer "
    "channel makes the note speak more slowly; a control message sets 0.01 + 0.15 \u00d7 (position + 1) / 127, "
    "0.011 to 0.161.\n";
// Shared by flute_resonator and organ. Worked: a distance of 0.004 m, a jet of 20 m/s and the
// default 0.4 give 0.004 / (0.4 × 20) = 0.5 ms, some 22 samples at 44100 Hz. The delay grows as
// the breath weakens. Since a new value empties the jet, disturbances on their way to the labium
// are lost at each change.
const char* const kJetConvection =
    "the speed of the jet's disturbances as a share of the jet's speed, 0.1 to 4 (others are refused; 0.4 by "
    "default): a disturbance at the flue reaches the labium after `flue_labium_dist` / (convection_factor "
    "\u00d7 jet speed); a new value empties the jet.\n";
// Used by flute_resonator only; the organ's row has its own wording because there a new note puts
// the pipe's flow back. The half-width is a product, so it also moves with canal_height: b 0.4 at
// a height of 0.001 m makes 0.4 mm, and doubling either one doubles it.
const char* const kJetB =
    "the jet's profile: its half-width is b \u00d7 `canal_height`, the scale of the tanh in the flow into the "
    "pipe (see `labium_position`); 0.2 to 5 (others are refused).\n";
// Shared by flute_resonator and organ. Worked: 0.1 × 20 m/s / 0.001 m puts the centre near 2000
// Hz, so stronger breath or a lower flue raises the noise band. As the jet's speed is read once a
// block, the centre moves in steps from block to block, not sample by sample.
const char* const kJetStrouhal =
    "the Strouhal number of the noise band: the turbulence noise is centred near St_max_noise \u00d7 jet speed "
    "/ `canal_height` Hz (the jet speed taken once a block); 0.1 by default.\n";
const char* const kJetDeltaC =
    "metres, the end correction \u03b4c of the flue's constriction: with `mouth_end_correction` (\u03b4m) it "
    "gives the air mass of the mouth's pressure equation, 1.2 (\u03b4c + \u03b4m) and 1.2 (\u03b4c / 2 + "
    "\u03b4m) over the mouth's area and the sample period.\n";
// The wait makes the order of a state text matter: a value here is picked up by the next
// constriction_end_correction, jet_width or flue_labium_dist that is read, and one standing after
// the last of them stays unheard until one changes again. The organ has a separate text, which
// builds on its own constriction row.
const char* const kJetDeltaM =
    "metres, the end correction \u03b4m of the mouth, as `constriction_end_correction`; a new value from a "
    "state text waits for the mouth's next recomputation (a new `constriction_end_correction`, `jet_width` or "
    "`flue_labium_dist`).\n";
// The whole content of the listing. Rows of a type may stand in several places, as those of vco
// and lfo do, and appear in the output in the order they have here. Mind the commas: adjacent
// literals are joined, so a comma left out between key and text still compiles, with the trailing
// 0 becoming a null text and the kSteps table printed in its place.
const Row kRows[] = {
    // Generators, resonators and filters
    {"vhighpass2", "cutoff",
     "Hz, the cutoff of the low-pass section whose output is taken from the input (what is left is the "
     "high-pass); the control sets 16 \u00d7 2^(position / 12.7), 16 Hz to 16384 Hz; the "
     "modulated cutoff is held below 0.45 times the rate.\n", 0},
    {"vhighpass2", "resonance", kFilterDamping, 0},
    {"vlowpass4", "cutoff",
     "Hz, the cutoff of both of its two identical sections; the control sets 16 \u00d7 2^(position / 12.7), "
     "16 Hz to 16384 Hz; the modulated cutoff is held below 0.45 times the rate.\n", 0},
    {"vlowpass4", "resonance", kFilterDamping, 0},
    {"bandpass2", "cutoff", kBandCentre, 0},
    {"bandpass2", "resonance", kFilterDamping, 0},
    {"lowpass1", "cutoff",
     "Hz, the corner frequency of the one-pole low-pass; the control sets 2^(position / 13 + 4), 16 Hz to "
     "13962 Hz; from the rate / 2\u03c0 up (7019 Hz at 44100 Hz, the control from position 115) the "
     "signal passes unfiltered.\n", 0},
    {"lowpass2", "cutoff", kFilterCutoffHz, 0},
    {"lowpass2", "resonance", kFilterDamping, 0},
    {"highpass1", "cutoff",
     "Hz, the corner frequency of the one-pole high-pass; the control sets 2^(position / 13 + 4), 16 Hz to "
     "13962 Hz.\n", 0},
    {"vbandpass2", "cutoff", kBandCentre, 0},
    {"vbandpass2", "resonance", kFilterDamping, 0},
    {"comb", "srate",
     "read from a state text only, never written: the rate in Hz the comb's delay is computed for "
     "(a positive value; the synth's rate otherwise), so a value unlike the synth's rate retunes the comb: 22050 "
     "at 44100 Hz puts it an octave up.\n", 0},
    {"comb", "fine", "octaves added to the comb's pitch, -0.25 to 0.245.\n", 0},
    {"comb", "feedback",
     "0 to 1: the share of the comb's output fed back into its delay line, so each echo is this times the "
     "one before (the outlet carries the echoes only, no dry signal: the first is the input once, one period of the "
     "comb's pitch late); 0 gives that single echo, 1 resonances that never die away; the control sets "
     "(position / 127)^(1/8), so most of its travel lies near 1 (0.92 at its middle).\n", 0},
    {"comb", "modulation1",
     "octaves per volt of inlet 2: the comb's pitch is multiplied by 2^(inlet 2 \u00d7 `modulation1` + "
     "inlet 3 \u00d7 `modulation2`); the control sets position / 64, 0 to 1.98.\n", 0},
    {"comb", "modulation2", "octaves per volt of inlet 3, as `modulation1`.\n", 0},
    {"lfo", "srate",
     "read from a state text only, never written: the rate in Hz the free-running frequency is counted "
     "against until the synth sets its own.\n", 0},
    {"sync_lfo", "pulse_width_param",
     "0 to 127, the shape: the triangle falls from +1 to -1 over the first position / 127 of the cycle and "
     "rises over the rest (0 a rising sawtooth, 64 a symmetric triangle, 127 a falling sawtooth); the square "
     "is high for the first 0.05 + 0.9 \u00d7 position / 127 of the cycle.\n", 0},
    {"plectre", "cutoff",
     "the stiffness, a rate in Hz: at a pluck the force moves towards its target by 4.53 \u00d7 cutoff / rate of "
     "the remaining distance each sample and falls to 0 once past 80 % of it, so the push lasts about "
     "0.355 / cutoff seconds (0.7 ms at the default 500); the control sets 0.5 \u00d7 2^(position / 13 + 4), "
     "8.5 to 6981 Hz (1 at position 0).\n", 0},
    {"plectre", "strength", "the force's target, 0 to 1.98 (position / 64); 0 never plucks.\n", 0},
    {"plectre", "mod1",
     "how far inlet 2 stiffens a pluck: the rate is multiplied by e^(inlet 2 \u00d7 `mod1` - inlet 3 \u00d7 "
     "`mod2`), read at the pluck; the control sets (e^(position / 46.2) - 1) / 3, 0 to 4.89.\n", 0},
    {"plectre", "mod2", "how far inlet 3 softens a pluck, as `mod1` with the opposite sign.\n", 0},
    {"plectre", "mod3",
     "how far inlet 4 scales the force: the target is `strength` \u00d7 (1 + 5 \u00d7 `mod3` \u00d7 inlet 4); "
     "the control sets e^(position / 46.2) - 1, 0 to 14.7.\n", 0},
    {"noise_mallet", "cutoff",
     "the stiffness, in Hz: each strike is an impulse through two one-pole low-passes at this corner, so the "
     "force peaks about 1 / (2\u03c0 \u00d7 cutoff) seconds after the gate rises (0.3 ms at the default 500), "
     "then multiplied sample by sample by a random factor from 1 to 2; the control sets "
     "2^(position / 19.5 + 4), 16 to 1461 Hz.\n", 0},
    {"noise_mallet", "strength", "the strike's size, 0 to 1.98 (position / 64): the force peaks at about a third of it, before the random factor.\n", 0},
    {"noise_mallet", "mod1",
     "octaves per volt of inlet 2 on the stiffness, read at the strike: the corner is multiplied by "
     "2^(inlet 2 \u00d7 `mod1`); the control sets (e^(position / 46.2) - 1) / 3, 0 to 4.89.\n", 0},
    {"noise_mallet", "mod2",
     "octaves per volt of inlet 3 on the strength, read at the strike: the impulse is multiplied by "
     "2^(inlet 3 \u00d7 `mod2`); the same control law as `mod1`.\n", 0},
    {"mallet", "cutoff",
     "the stiffness, in Hz: each strike is an impulse through two one-pole low-passes at this corner and two at "
     "27 times it, so the force peaks about rate / (2\u03c0 \u00d7 cutoff) samples after the strike (15 samples, 0.3 ms, at "
     "the default 500), at about a third of `strength`, and the sum of its samples is `strength` \u00d7 rate / "
     "(2\u03c0 \u00d7 cutoff): a stiffer mallet gives a shorter, brighter and lighter pulse; the strike comes 111 / 2^(inlet 2) samples after the gate rises; the control sets "
     "10 \u00d7 800^(position / 128), 10 to 7598 Hz.\n", 0},
    {"mallet", "strength", "the strike's size, position / 128 + 1/64 (0.016 to 1.008).\n", 0},
    {"mallet", "mod1",
     "octaves per volt of inlet 2 on the stiffness at the strike: the corner is multiplied by "
     "2^(inlet 2 \u00d7 `mod1` - inlet 3 \u00d7 `mod2`); 0 by default, 1 at the control's middle, about 4.89 at its top.\n", 0},
    {"mallet", "mod2", "octaves per volt by which inlet 3 lowers the stiffness, as `mod1`.\n", 0},
    {"mallet", "mod3",
     "octaves per volt of inlet 4 on the strength: the impulse is multiplied by 2^(inlet 4 \u00d7 `mod3`); "
     "the same control law as `mod1`.\n", 0},
    {"noise_damper", "cutoff",
     "Hz: the corner of the two one-pole low-passes that shape each burst's envelope (the higher, the shorter "
     "the burst: about 1 / (2\u03c0 \u00d7 cutoff) seconds to its peak); the noise inside is low-passed at 19 times it; a control message sets "
     "0.25 \u00d7 2^(position / 13 + 4), 4 to 3490 Hz.\n", 0},
    {"noise_damper", "strength",
     "a gain factor on the bursts; a control message sets 10^((0.28125 \u00d7 position - 30) / 20), "
     "-30 dB (0.032) to +5.7 dB (1.9).\n", 0},
    {"noise_damper", "balance",
     "0 to 1, how the strength is shared between the two bursts: the burst as the key lifts the damper gets "
     "1 - balance, the burst as the damper falls back (the key's release: the module offers no damper inlet) gets "
     "balance; 0 (the default) only the lift.\n", 0},
    {"vco", "fine",
     "octaves added to the pitch: the control sets \u00b10.25 \u00d7 ((position - 64) / 64)\u00b2, -0.25 to "
     "0.242 (a quarter of an octave, three semitones, either way).\n", 0},
    {"vco", "freq_mod1",
     "octaves per volt of inlet 1: the frequency is multiplied by 2^(inlet 1 \u00d7 `freq_mod1` + inlet 2 "
     "\u00d7 `freq_mod2`); 1 (the default) tracks a keyboard's pitch at one volt per octave; the control sets "
     "position / 64, 0 to 1.98.\n", 0},
    {"vco", "freq_mod2", "octaves per volt of inlet 2, as `freq_mod1`; 0 by default.\n", 0},
    {"vco", "pulse_width",
     "the share of each period the pulse spends at its low level, 0.0365 to 0.5 ((position + 10) \u00d7 0.00365; "
     "0.2 by default, 0.5 a square), the rest at its high level 1 above it; either part lasts at least 4 samples; "
     "the pulse starts above 0 and its mean settles to 0 only over seconds (the offset falls by 1/e in about "
     "4.5 s).\n", 0},
    {"vco", "pulse_width_mod",
     "0 to 1 (position / 127): the width is multiplied by 1 + 0.8 \u00d7 `pulse_width_mod` \u00d7 inlet 3.\n", 0},
    {"tone_wheel", "range_id",
     "the footage, the wheel's frequency as a multiple of the 261.63 Hz of 8' at 0 V: 1 16' (\u00d7 0.5), "
     "2 5 1/3' (\u00d7 1.5), 3 8' (\u00d7 1), 4 4' (\u00d7 2), 5 2 2/3' (\u00d7 3), 6 2' (\u00d7 4), 7 1 3/5' "
     "(\u00d7 5), 8 1 1/3' (\u00d7 6), 9 1' (\u00d7 8); 10 to 18 the same as 1 to 9 (the panel's buttons); "
     "12 (8') by default; other values are ignored.\n", 0},
    {"vcs", "coarse_tune",
     "the pitch at 0 V as a power of two in Hz: 8.0314 (the default) is 261.63 Hz, middle C; the control goes "
     "from 0 (1 Hz) to 12 (4096 Hz).\n", 0},
    {"vcs", "fine_tune", "octaves added to the pitch, -0.25 to 0.245.\n", 0},
    {"vcs", "range",
     "a multiple of the frequency (a harmonic): 1 (the default) to 25, the control's whole steps of five "
     "positions; its lowest step gives 0.5, an octave down.\n", 0},
    {"vcs", "pitch_mod1",
     "octaves per volt of inlet 1: the frequency is multiplied by 2^(inlet 1 \u00d7 `pitch_mod1`), inlet 1 read "
     "every 201 samples; 1 (the default) is one volt per octave; the control sets position / 64, 0 to 1.98.\n", 0},
    {"vcs", "pitch_mod2",
     "linear frequency modulation by inlet 2, read every sample: `pitch_mod2` / 1000 Hz are added per volt; "
     "the control sets (position / 127)\u00b2 \u00d7 1000000, 0 to 1000 Hz per volt; 0 by default.\n", 0},
    {"player", "volume",
     "a gain factor on both outlets, 0 to 1.97: the control sets position\u00b2 / 8192 (1 near position 91); "
     "a change glides instead of jumping.\n", 0},
    {"player", "loop", "1 the file starts again from its beginning when it ends; 0 it plays once.\n", 0},
    {"player", "play",
     "whether the player is playing: written 2 while it plays and 0 when it is stopped; any other value than "
     "0 read back plays on.\n", 0},
    {"player", "preload",
     "the Preload button, written 128 when on and 0 when off; kept in the state text, it does not change how "
     "the file is read (it is always streamed).\n", 0},
    {"player", "gate",
     "what inlet 1 does: 0 nothing (the buttons alone start and stop), 1 (the default) a rise starts the file "
     "from its beginning, 2 a rise starts it and a fall stops it; the inlet is high above 0.1 V.\n", 0},
    {"player", "file",
     "the sound file (AIFF or WAV), its path shortened with a path variable where one applies and written as "
     "Base64 (\"ZW1wdHk=\" is \"empty\", no file); a file that is not found gives a warning naming the "
     "folder to copy it to.\n", 0},
    {"player", "srate",
     "read from a state text only, never written: the rate in Hz a file loaded afterwards is compared with (a "
     "positive value; the synth's rate otherwise), with a warning that a file of another rate \"will be played out "
     "of tune\"; the file's samples are played one per sample of the synth whatever either rate, so a 22050 Hz "
     "file at 44100 Hz sounds an octave high.\n", 0},
    {"player", "uri", "read from old state texts only: the sound file's location, loaded in place of `file`.\n", 0},
    {"multi_mode", "damping", kModalDamping, 0},
    {"multi_mode", "damp_freq", kModalDampFreq, 0},
    {"multi_mode", "amp_freq", kModalKeptOnly, 0},
    {"multi_mode", "amplitude", kModalAmplitude, 0},
    {"multi_mode", "modulation", kModalModulation, 0},
    {"multi_mode", "freq_dev", kModalKeptOnly, 0},
    {"string", "damping", kModalDamping, 0},
    {"string", "damp_freq", kModalDampFreq, 0},
    {"string", "amp_freq", kModalKeptOnly, 0},
    {"string", "amplitude", kModalAmplitude, 0},
    {"string", "modulation", kModalModulation, 0},
    {"string", "freq_dev", kModalKeptOnly, 0},
    {"beam", "damping", kModalDamping, 0},
    {"beam", "damp_freq", kModalDampFreq, 0},
    {"beam", "amp_freq", kModalKeptOnly, 0},
    {"beam", "amplitude", kModalAmplitude, 0},
    {"beam", "modulation", kModalModulation, 0},
    {"beam", "freq_dev", kModalKeptOnly, 0},
    {"marimba", "damping", kModalDamping, 0},
    {"marimba", "damp_freq", kModalDampFreq, 0},
    {"marimba", "amp_freq", kModalKeptOnly, 0},
    {"marimba", "amplitude", kModalAmplitude, 0},
    {"marimba", "modulation", kModalModulation, 0},
    {"marimba", "freq_dev", kModalKeptOnly, 0},
    {"membrane", "damping", kModalDamping, 0},
    {"membrane", "damp_freq", kModalDampFreq, 0},
    {"membrane", "amp_freq", kModalKeptOnly, 0},
    {"membrane", "amplitude", kModalAmplitude, 0},
    {"membrane", "modulation", kModalModulation, 0},
    {"membrane", "freq_dev", kModalKeptOnly, 0},
    {"plate", "damping", kModalDamping, 0},
    {"plate", "damp_freq", kModalDampFreq, 0},
    {"plate", "amp_freq", kModalKeptOnly, 0},
    {"plate", "amplitude", kModalAmplitude, 0},
    {"plate", "modulation", kModalModulation, 0},
    {"plate", "freq_dev", kModalKeptOnly, 0},
    {"bowed_multi_mode", "damping", kBowedDamping, 0},
    {"bowed_multi_mode", "damp_freq", kModalDampFreq, 0},
    {"bowed_multi_mode", "amp_freq", kModalKeptOnly, 0},
    {"bowed_multi_mode", "amplitude", kModalAmplitude, 0},
    {"bowed_multi_mode", "modulation", kModalModulation, 0},
    {"bowed_multi_mode", "freq_dev", kModalKeptOnly, 0},
    {"bowed_multi_mode", "force", kBowForce, 0},
    {"bowed_multi_mode", "velocity", kBowVelocity, 0},
    {"bowed_multi_mode", "noise", kBowNoise, 0},
    {"bowed_string", "damping", kBowedDamping, 0},
    {"bowed_string", "damp_freq", kModalDampFreq, 0},
    {"bowed_string", "amp_freq", kModalKeptOnly, 0},
    {"bowed_string", "amplitude", kModalAmplitude, 0},
    {"bowed_string", "modulation", kModalModulation, 0},
    {"bowed_string", "freq_dev", kModalKeptOnly, 0},
    {"bowed_string", "force", kBowForce, 0},
    {"bowed_string", "velocity", kBowVelocity, 0},
    {"bowed_string", "noise", kBowNoise, 0},
    {"bowed_beam", "damping", kBowedDamping, 0},
    {"bowed_beam", "damp_freq", kModalDampFreq, 0},
    {"bowed_beam", "amp_freq", kModalKeptOnly, 0},
    {"bowed_beam", "amplitude", kModalAmplitude, 0},
    {"bowed_beam", "modulation", kModalModulation, 0},
    {"bowed_beam", "freq_dev", kModalKeptOnly, 0},
    {"bowed_beam", "force", kBowForce, 0},
    {"bowed_beam", "velocity", kBowVelocity, 0},
    {"bowed_beam", "noise", kBowNoise, 0},
    {"bowed_marimba", "damping", kBowedDamping, 0},
    {"bowed_marimba", "damp_freq", kModalDampFreq, 0},
    {"bowed_marimba", "amp_freq", kModalKeptOnly, 0},
    {"bowed_marimba", "amplitude", kModalAmplitude, 0},
    {"bowed_marimba", "modulation", kModalModulation, 0},
    {"bowed_marimba", "freq_dev", kModalKeptOnly, 0},
    {"bowed_marimba", "force", kBowForce, 0},
    {"bowed_marimba", "velocity", kBowVelocity, 0},
    {"bowed_marimba", "noise", kBowNoise, 0},
    {"bowed_membrane", "damping", kBowedDamping, 0},
    {"bowed_membrane", "damp_freq", kModalDampFreq, 0},
    {"bowed_membrane", "amp_freq", kModalKeptOnly, 0},
    {"bowed_membrane", "amplitude", kModalAmplitude, 0},
    {"bowed_membrane", "modulation", kModalModulation, 0},
    {"bowed_membrane", "freq_dev", kModalKeptOnly, 0},
    {"bowed_membrane", "force", kBowForce, 0},
    {"bowed_membrane", "velocity", kBowVelocity, 0},
    {"bowed_membrane", "noise", kBowNoise, 0},
    {"bowed_plate", "damping", kBowedDamping, 0},
    {"bowed_plate", "damp_freq", kModalDampFreq, 0},
    {"bowed_plate", "amp_freq", kModalKeptOnly, 0},
    {"bowed_plate", "amplitude", kModalAmplitude, 0},
    {"bowed_plate", "modulation", kModalModulation, 0},
    {"bowed_plate", "freq_dev", kModalKeptOnly, 0},
    {"bowed_plate", "force", kBowForce, 0},
    {"bowed_plate", "velocity", kBowVelocity, 0},
    {"bowed_plate", "noise", kBowNoise, 0},
    {"tube", "damping_coef",
     "the share of the wave kept each time it comes back to the tube's input end: with the open end (Ending Type 1) "
     "the input comes out inverted, length / 343.54 m/s later, then again every round trip, each time damping_coef "
     "times as much; 0 (a new tube's value) lets a sound through once without ringing, near 1 the tube rings long; "
     "a control message sets about sin(\u03c0 \u00d7 position / 254), 0 to 0.9999; a state value beyond \u00b11 "
     "is refused.\n", 0},
    {"tube4", "damping_coef", kTubeDamping, 0},
    {"fork", "release_time",
     "how slowly the fork dies away once the damper inlet falls below 0.1 V: the body then falls as "
     "e^(-52.8 \u00d7 2^pitch \u00d7 t / release_time) (60 dB in 0.13 \u00d7 release_time seconds at 0 V), the "
     "tines a little slower; a release just after the pitch moved is fast whatever this is; 1 by default; a "
     "control message sets 2 \u00d7 10^((0.234 \u00d7 position - 20) / 20), 0.2 to 6.2.\n", 0},
    {"fork", "damping_tone",
     "the decay rate of the body's tone while the damper is up, per second and per octave of pitch: it falls as "
     "2^(-damping_tone \u00d7 2^pitch \u00d7 t), halving every 1 / damping_tone seconds at 0 V (the pitch inlet "
     "in octaves); a control message sets 1024 \u00d7 e^((-0.5 \u00d7 position - 64) / 14), 10.6 to 0.11.\n", 0},
    {"fork", "amplitude_tone",
     "a gain factor on the body's tone (middle C, 262 Hz, at 0 V on the pitch inlet); a control message sets -22 dB to +5.8 dB "
     "(10^(((0.5 \u00d7 position + 64) \u00d7 0.4375 - 50) / 20)); 1 by default.\n", 0},
    {"fork", "damping_tine",
     "the decay rate of the tines while the damper is up, as `damping_tone`: the first tine halves every "
     "1 / (damping_tine \u00d7 2^pitch) seconds, the second (2.82 times higher) decays 0.7 times as fast; a "
     "control message sets 1024 \u00d7 e^((-0.5 \u00d7 position - 32) / 14), 105 to 1.1.\n", 0},
    {"fork", "damp_freq_tine",
     "despite its name, the tines' level against the pitch: both are multiplied by "
     "2^((damp_freq_tine - 1) \u00d7 pitch) (the pitch inlet in octaves), so at 1 they keep their level over the "
     "range and at 0 (the default) they halve an octave up; a control message sets position / 32 - 1, -1 to 2.97.\n", 0},
    {"fork", "amplitude_tine",
     "a gain factor on the two tines together, shared between them by `tine_balance`; a control message sets "
     "10^((0.4375 \u00d7 position - 50) / 20), -50 dB to +5.6 dB; 1 by default.\n", 0},
    {"fork", "tine_balance",
     "0 to 1: the first tine gets cos(balance \u00d7 \u03c0/2) of `amplitude_tine`, the second sin(balance "
     "\u00d7 \u03c0/2); 0.5 (the default) both 0.71.\n", 0},
    {"fork", "noise_pitch",
     "octaves, -4.5 to 5.5: moves the frequency of the noise resonator (a third resonator the strike "
     "drives with the body and the tines); 0 by default; the pitch inlet does not move it.\n", 0},
    {"fork", "damping_noise",
     "the decay rate of the noise resonator, per second: it halves every 1 / damping_noise seconds, whatever the "
     "damper and the pitch; a control message sets 1024 \u00d7 e^(-0.5 \u00d7 position / 14), 1024 to 10.9.\n", 0},
    {"fork", "damp_freq_noise",
     "despite its name, the noise resonator's level against the pitch: it is multiplied by "
     "2^((damp_freq_noise - 1) \u00d7 pitch), so at 0 (the default) it halves an octave up; a control message "
     "sets position / 32 - 1, -1 to 2.97.\n", 0},
    {"fork", "amplitude_noise",
     "a gain factor on the noise resonator; a control message sets 10^((0.4375 \u00d7 position - 50) / 20), "
     "-50 dB to +5.6 dB; 1 by default.\n", 0},
    {"fork", "old_new",
     "the tines' frequency at 0 V: 0 1923 Hz, 1 1632 Hz (the second tine 2.82 times higher); a state text "
     "without it keeps 1858 Hz.\n", 0},
    {"flute_resonator", "canal_length", kJetCanalLength, 0},
    {"flute_resonator", "canal_height",
     "metres, the height h of the flue's exit, the jet's thickness (0.0005 to 0.005; others are refused): the jet's "
     "flow is speed \u00d7 h \u00d7 `jet_width`, the tanh of the flow into the pipe is scaled by h \u00d7 "
     "`b_constant`, and the noise band follows (see `St_max_noise`); the jet's swing stays limited to \u00b12 "
     "\u00d7 0.001 m, and a new value makes the range of `labium_position` \u00b1h/2.\n", 0},
    {"flute_resonator", "delta_d",
     "metres, the Tone: the weight of the change of the flow into the pipe in the mouth's pressure, 1.2 "
     "\u00d7 delta_d over the mouth's area and the sample period; the control sets 0.01 \u00d7 (position + 1) "
     "/ 127, 0.00008 to 0.0101; each new note puts back its fingering's own value, so a change holds until the "
     "fingering changes.\n", 0},
    {"flute_resonator", "flue_labium_dist",
     "metres, the distance d the jet crosses from the flue to the labium, held within 0.001 to 0.009: a "
     "disturbance takes d / (`convection_factor` \u00d7 jet speed) to cross, and the mouth's area is d \u00d7 "
     "`jet_width`; a control message sets 0.001 + 0.008 \u00d7 position / 127.\n", 0},
    {"flute_resonator", "jet_width",
     "metres, the width W of the jet and of the mouth, 0.001 to 0.05 (others are refused): the jet's flow is "
     "speed \u00d7 `canal_height` \u00d7 W, the mouth's area W \u00d7 `flue_labium_dist`; a control message "
     "sets 0.001 + 0.049 \u00d7 position / 127 (position 0 leaves it).\n", 0},
    {"flute_resonator", "constriction_end_correction", kJetDeltaC, 0},
    {"flute_resonator", "mouth_end_correction", kJetDeltaM, 0},
    {"flute_resonator", "labium_position",
     "metres, the Labium: the labium's offset from the jet's centre line; the flow into the pipe is h b W u (1 + "
     "tanh((deflection - offset) / (h b))) (h `canal_height`, b `b_constant`, W `jet_width`, u the jet's speed); "
     "the control sets 0.001 \u00d7 (position - 64) / 64, 0 at its middle.\n", 0},
    {"flute_resonator", "convection_factor", kJetConvection, 0},
    {"flute_resonator", "jet_ampli_cst",
     "a gain on the jet's deflection where it meets the labium (held within \u00b10.002 m): the higher, the "
     "harder the drive; a control message sets 5 \u00d7 (position + 1) / 127, 0.039 to 5.04.\n", 0},
    {"flute_resonator", "b_constant", kJetB, 0},
    {"flute_resonator", "vortex_ampli",
     "the Sharpness: the loss at the labium from the vortices the acoustic flow X sheds, a term vortex_ampli "
     "\u00d7 0.6 \u00d7 (1.64 / mouth area)\u00b2 \u00d7 X\u00b2 against the flow in the mouth's pressure; "
     "the control sets 5 \u00d7 position / 127, 0 to 5.\n", 0},
    {"flute_resonator", "noise_ampli",
     "the Noise: band-passed noise times noise_ampli \u00d7 0.072 \u00d7 (jet speed)\u00b2 is added to the "
     "mouth's pressure (the breath); the control sets 10 \u00d7 position / 127, 0 to 10.\n", 0},
    {"flute_resonator", "St_max_noise", kJetStrouhal, 0},
    {"flute_resonator", "delta_jet_filter", kModalKeptOnly, 0},
    {"organ", "canal_length", kJetCanalLength, 0},
    {"organ", "canal_height",
     "metres, the height h of the flue's exit, the jet's thickness (0.0005 to 0.005; others are refused): it "
     "scales the tanh of the flow into the pipe (by h \u00d7 `b_constant`) and the noise band (see "
     "`St_max_noise`); the jet's swing stays limited to \u00b12 \u00d7 0.002 m, a new value makes the range of "
     "`labium_position` \u00b1h/2, and each new note puts back its pipe's flow made with the organ's first "
     "value.\n", 0},
    {"organ", "delta_d",
     "metres: the weight of the change of the flow into the pipe in the mouth's pressure, 1.2 \u00d7 delta_d "
     "over the mouth's area and the sample period; a control message sets 0.01 \u00d7 (position + 1) / 127. "
     "Each new note puts back its pipe's own value, so a change holds until the next note.\n", 0},
    {"organ", "flue_labium_dist",
     "metres, the distance d the jet crosses from the flue to the labium, held within 0.001 to 0.009: a "
     "disturbance takes d / (`convection_factor` \u00d7 jet speed) to cross, and the mouth's area is d \u00d7 "
     "`jet_width`; a control message sets 0.001 + 0.008 \u00d7 position / 127. "
     "Each new note puts back its pipe's own value, so a change holds until the next note.\n", 0},
    {"organ", "jet_width",
     "metres, the width W of the jet and of the mouth, 0.001 to 0.04 (others are refused): the jet's flow is "
     "speed \u00d7 `canal_height` \u00d7 W, the mouth's area W \u00d7 `flue_labium_dist`; a control message "
     "sets 0.001 + 0.039 \u00d7 position / 127 (position 0 leaves it). "
     "Each new note puts back its pipe's own value, so a change holds until the next note.\n", 0},
    {"organ", "constriction_end_correction",
     "metres, the end correction \u03b4c of the flue's constriction: with `mouth_end_correction` (\u03b4m) it "
     "gives the air mass of the mouth's pressure equation, 1.2 (\u03b4c + \u03b4m) and 1.2 (\u03b4c / 2 + "
     "\u03b4m) over the mouth's area and the sample period; each new note puts back its pipe's mouth made with "
     "the organ's first values, so a change holds until the next note.\n", 0},
    {"organ", "mouth_end_correction",
     "metres, the end correction \u03b4m of the mouth, as `constriction_end_correction`; a new value from a "
     "state text also waits for the mouth's next recomputation.\n", 0},
    {"organ", "labium_position",
     "metres, the Labium: the labium's offset from the jet's centre line; the flow into the pipe is h b W u (1 + "
     "tanh((deflection - offset) / (h b))) (h `canal_height`, b `b_constant`, W `jet_width`, u the jet's speed); "
     "the control sets 0.002 \u00d7 (position - 64) / 64, 0 at its middle.\n", 0},
    {"organ", "convection_factor", kJetConvection, 0},
    {"organ", "jet_ampli_cst",
     "the Tone: a gain on the jet's deflection where it meets the labium (held within \u00b10.004 m): the higher, "
     "the harder the drive; the control sets 10 \u00d7 (position + 1) / 127, 0.079 to 10.08.\n", 0},
    {"organ", "b_constant", "the jet's profile: its half-width is b \u00d7 `canal_height`, the scale of the tanh in "
     "the flow into the pipe (see `labium_position`); 0.2 to 5 (others are refused); each new note puts back its "
     "pipe's flow made with the organ's first value.\n", 0},
    {"organ", "vortex_ampli",
     "the loss at the labium from the vortices the acoustic flow X sheds, a term vortex_ampli \u00d7 0.6 \u00d7 "
     "(1.64 / mouth area)\u00b2 \u00d7 X\u00b2 against the flow in the mouth's pressure; a control message sets "
     "2.5 \u00d7 position / 127, 0 to 2.5.\n", 0},
    {"organ", "noise_ampli",
     "the Noise: band-passed noise times noise_ampli \u00d7 0.072 \u00d7 (jet speed)\u00b2 is added to the "
     "mouth's pressure (the wind's hiss); the control sets 120 \u00d7 position / 127, 0 to 120.\n", 0},
    {"organ", "St_max_noise", kJetStrouhal, 0},
    {"organ", "delta_jet_filter", kModalKeptOnly, 0},
    {"vco", "wave_type",
     "0 sine, 1 pulse (band-limited, its width from `pulse_width`), 2 sawtooth (band-limited), 3 white noise, "
     "4 band-limited impulses at the edges of the pulse or sawtooth chosen before.\n", 0},
    {"vco", "range", "octaves added to the pitch, -2 to 2.\n", 0},
    {"vco", "coarse",
     "the pitch at 0 V as a power of two in Hz: 8.0313 (the default) is 2^8.0313 = 261.63 Hz, middle C.\n", 0},
    {"lfo", "wave_type", "0 triangle, 1 square, 2 sine, 3 random.\n", 0},
    {"sync_lfo", "clock_source_param", "0 its own clock at the panel's tempo, 1 the clock signal on inlet 1.\n", 0},
    {"sync_lfo", "tempo_coarse_param", "the own clock's tempo, whole beats per minute.\n", 0},
    {"sync_lfo", "tempo_fine_param", "tenths of a beat per minute added to the coarse tempo.\n", 0},
    {"sync_lfo", "steps_param", nullptr, 0},
    {"sync_lfo", "wave_type_param", "0 triangle, 1 square, 2 sine, 3 random.\n", 0},
    {"sync_lfo", "wave_polarity_param", "0 positive, 1 inverted.\n", 0},
    {"sync_delay", "steps_param", nullptr, 0},
    {"sync_ping_pong_delay", "steps_param", nullptr, 0},
    {"sync_ping_pong_delay", "sync",
     "0 the delay is `delay` samples, whatever the tempo; 1 it is `steps_param` steps of the tempo.\n", 0},
    {"sync_ping_pong_delay", "delay", "the free delay, saved in samples at 44100 Hz whatever the engine's rate (22050: 0.5 s), 0.05 to 3 s on a square law, "
     "used while `sync` is 0; a value of at most 5 too small to be samples is read as seconds (older texts).\n", 0},
    {"vlowpass2", "cutoff", "Hz, the cutoff frequency; the control sets 16 \u00d7 2^(position / 12.7), 16 Hz to 16384 Hz; the modulated cutoff is held below 0.45 times the rate.\n", 0},
    {"vlowpass2", "resonance", kFilterDamping, 0},
    {"vlowpass2", "modulation1", kFilterModulation, 2},
    {"vlowpass2", "modulation2", kFilterModulation, 3},
    {"vlowpass2", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"vhighpass2", "modulation1", kFilterModulation, 2},
    {"vhighpass2", "modulation2", kFilterModulation, 3},
    {"vhighpass2", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"vlowpass4", "modulation1", kFilterModulation, 2},
    {"vlowpass4", "modulation2", kFilterModulation, 3},
    {"vlowpass4", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"vbandpass2", "mod1", kFilterModulation, 2},
    {"vbandpass2", "mod2", kFilterModulation, 3},
    {"vbandpass2", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"adsr", "linear", kEnvelopeLinear, 0},
    {"vadsr", "linear", kEnvelopeLinear, 0},
    {"adar", "linear", kEnvelopeLinear, 0},
    {"vadar", "linear", kEnvelopeLinear, 0},
    {"tone_wheel", "sin_quality",
     "the wave: 0 almost a pure sine (flute), 1 a sine with its second harmonic at 15 %, 2 harmonics 2 to 4 "
     "at 40, 27 and 20 %, 3 harmonics 2 to 5 at 50, 33, 25 and 20 % (reed); each wave is scaled to the same "
     "loudness (RMS).\n", 0},
    {"tone_wheel", "switch",
     "the key contact: a key closes and opens after a random 0 to 1023 samples, then the contact bounces; "
     "on closing, 0 the softest contact (60 samples of bounce, smoothed below 60 Hz), 1 314 samples smoothed "
     "below 500 Hz, 2 511 samples below 1000 Hz, 3 511 samples below 1700 Hz (the clickiest); opening "
     "bounces for 48, 164, 300 and 350 samples.\n", 0},
    {"tone_wheel", "fine_tune", "octaves added to the pitch, -0.25 to 0.245 (three semitones either way).\n", 0},
    {"tone_wheel", "pitch_mod", "octaves per volt of the pitch on inlet 2 (1: one volt per octave).\n", 0},
    {"tone_wheel", "noise", "kept in the state text; it does not change the sound.\n", 0},
    {"compressor", "in_gain",
     "a gain factor on the signal and on the control signal before the detector: 0.01 (-40 dB) at the "
     "lowest, 1 at position 92, 5.77 (+15 dB) at the top; not applied in bypass.\n", 0},
    {"compressor", "out_gain", "a gain factor on the output, in the same steps as `in_gain`; applied in bypass too.\n", 0},
    {"compressor", "threshold",
     "the detector level (the control signal times `in_gain`, smoothed) above which the gain falls: "
     "0.001 (-60 dB) at the lowest, 10 (+20 dB) at the top.\n", 0},
    {"compressor", "ratio",
     "the slope above the threshold: the output level grows as the detector level to this power; 1 no "
     "compression, 0.5 is 2:1, 0.034 (the control's top) about 29:1.\n", 0},
    {"compressor", "attack",
     "seconds, 0.0001 to 0.0501: how fast the gain falls while the detector is above the threshold "
     "(a one-pole smoothing of time constant attack / 2\u03c0).\n", 0},
    {"compressor", "release", "seconds, 0.01 to 9.01: how fast the gain comes back below the threshold (the same smoothing).\n", 0},
    {"compressor", "on_off", "1 compresses; 0 bypass: the output is the input times `out_gain`.\n", 0},
    {"compressor", "level_in_out", "1 the level lights show the detector (input) level, 0 the output level.\n", 0},
    {"tremolo", "on_off", "1 on, 0 off: the signal passes unchanged to both outlets; the depth fades in and out instead of jumping.\n", 0},
    {"tremolo", "sync_index",
     "0 the tremolo runs at `speed`; 1 to 24 it follows the tempo, one cycle lasting step N of the table of "
     "the synced delays' `steps_param`.\n", 0},
    {"tremolo", "speed", "cycles per minute, 9 to 1150 (0.15 to 19.2 Hz), while `sync_index` is 0.\n", 0},
    {"tremolo", "depth", "0 to 1: the gain swings between 1 - depth and 1 + depth.\n", 0},
    {"tremolo", "mono_stereo", "0 mono, both outlets the same; 1 stereo, the right outlet swings against the left.\n", 0},
    {"tremolo", "wave_type", "0 triangle; 1 square (its edges softened over 53 ms, as on an electric piano).\n", 0},
    {"tremolo", "frequency", "read only from old state texts without `speed`: the speed in Hz.\n", 0},
    {"comb", "range", "octaves added to the comb's pitch, -2 to 3.\n", 0},
    {"comb", "coarse", "the comb's pitch as a power of two in Hz: 8 is 256 Hz, from 5.64 (50 Hz) to 11.29 (2500 Hz).\n", 0},
    {"shifter", "range", "octaves added to the shift, -2 to 3.\n", 0},
    {"shifter", "coarse", "octaves of shift, -2.39 to 3.26: the pitch is multiplied by 2^(`coarse` + `fine` + `range`).\n", 0},
    {"reverberator", "size",
     "the room: the selector's four positions store 0.126, 0.378, 0.630 and 0.882, and lengthen the "
     "reverberation's lines by 0.65, 1, 1.5 and 2 (`size_ratio`).\n", 0},
    {"reverberator", "decay",
     "seconds, 0.4 to 4.2: the time the reverberation takes to fall by 60 dB in the second room size "
     "(`size_ratio` 1); the time grows with the square of `size_ratio` in the others.\n", 0},
    {"reverberator", "cutoff",
     "the damping of the highs, 0.5 (the control at its lowest: the least damping) to 0.05 (its top): "
     "the lower the value, the faster the highs die away against the lows.\n", 0},
    {"reverberator", "diffusion",
     "the coefficient of the all-pass diffusers, -0.01 (the least) to -0.63 (the most), times the square "
     "root of `size_ratio`.\n", 0},
    {"reverberator", "low_freq_cutoff", "Hz, 20 to 500: the corner of the reverberation's high-pass; the lower it is, the more bass the reverberation keeps.\n", 0},
    {"reverberator", "mix", "radians, 0 to \u03c0/2: the dry gain is cos(mix), the wet gain 0.25 sin(mix); 0 all dry.\n", 0},
    {"reverberator", "bypass", "1 the module is off and the input passes unchanged; 0 on.\n", 0},
    {"panpot", "angle",
     "the balance, 0 all left, 0.5 the middle (each side at 0.85), 1 all right (the near side at 0.97).\n", 0},
    {"panpot", "modulation", "0 to 1: how far the signal on inlet 2 moves the balance from `angle`.\n", 0},
    {"lfo", "frequency",
     "Hz, 0.15 to 19.2, each step of the control 3.9 % higher; the rate while `sync_on_off` is 0.\n", 0},
    {"lfo", "sync_on_off",
     "1 follows the tempo of the host or the transport (where the instrument has one; otherwise it stays 0), "
     "one cycle lasting `sync_value` beats; 0 runs free at `frequency`.\n", 0},
    {"lfo", "sync_value", "the synced cycle in beats, a note length from a 1/32 triplet to four bars.\n", 0},
    {"delay", "delay", "seconds: the delay while `sync_on_off` is 0.\n", 0},
    {"delay", "feedback",
     "0 to 0.99: the output is the input plus the delayed output times this, so each echo is this times the one "
     "before.\n", 0},
    {"delay", "sync_on_off",
     "1 the delay follows the tempo of the host or the transport (where the instrument has one; otherwise it stays 0), "
     "`sync_value` beats long; 0 it is `delay` seconds.\n", 0},
    {"delay", "sync_value", "the synced delay in beats.\n", 0},
    {"portamento", "on_off", "0 glides only while the gate is on (legato); 1 glides always.\n", 0},
    {"delay", "on", "1 echoes; 0 the input passes dry and the delay line empties.\n", 0},
    {"phaser", "inverter", "0 the modulation as it comes, 1 inverted.\n", 0},
    {"stereo_chorus", "inv", "0 both lines modulated alike; 1 the right line's modulation inverted.\n", 0},
    {"selector2", "state", kSelector, 0},
    {"selector3", "state", kSelector, 0},
    {"selector4", "state", kSelector, 0},
    {"on_off", "on_off", kSwitch, 0},
    {"on_off2", "on_off", kSwitch, 0},
    {"on_off2", "on_off2", kSwitch, 0},
    {"on_off3", "on_off", kSwitch, 0},
    {"on_off3", "on_off2", kSwitch, 0},
    {"on_off3", "on_off3", kSwitch, 0},
    {"on_off4", "on_off", kSwitch, 0},
    {"on_off4", "on_off2", kSwitch, 0},
    {"on_off4", "on_off3", kSwitch, 0},
    {"on_off4", "on_off4", kSwitch, 0},
    {"sequencer_dg_s", "clock_source", kSeqClockSource, 0},
    {"sequencer_dg_s", "play_mode", kSeqPlayMode, 0},
    {"sequencer_dg_s", "once", kSeqOnce, 0},
    {"sequencer_dg_s", "swing", kSeqSwing, 0},
    {"sequencer_dg", "clock_source", kSeqClockSource, 0},
    {"sequencer_dg", "play_mode", kSeqPlayMode, 0},
    {"sequencer_dg", "once", kSeqOnce, 0},
    {"sequencer_dg", "swing", kSeqSwing, 0},
    {"sequencer_sg_s", "clock_source", kSeqClockSource, 0},
    {"sequencer_sg_s", "play_mode", kSeqPlayMode, 0},
    {"sequencer_sg_s", "once", kSeqOnce, 0},
    {"sequencer_sg_s", "swing", kSeqSwing, 0},
    {"sequencer_sg", "clock_source", kSeqClockSource, 0},
    {"sequencer_sg", "play_mode", kSeqPlayMode, 0},
    {"sequencer_sg", "once", kSeqOnce, 0},
    {"sequencer_sg", "swing", kSeqSwing, 0},
    {"sequencer_cv_s", "clock_source", kSeqClockSource, 0},
    {"sequencer_cv_s", "play_mode", kSeqPlayMode, 0},
    {"sequencer_cv_s", "once", kSeqOnce, 0},
    {"sequencer_cv_s", "swing", kSeqSwing, 0},
    {"sequencer_cv", "clock_source", kSeqClockSourceCv, 0},
    {"sequencer_cv", "play_mode", kSeqPlayMode, 0},
    {"sequencer_cv", "once", kSeqOnce, 0},
    {"sequencer_cv", "swing", kSeqSwing, 0},
    {"sequencer", "clock_source", kSeqClockSource, 0},
    {"sequencer", "play_mode", kSeqPlayMode, 0},
    {"sequencer", "once", kSeqOnce, 0},
    {"sequencer", "swing", kSeqSwing, 0},
    {"adar", "mode", "1 holds at the peak while the gate is on, then releases; 0 releases as soon as the attack ends.\n", 0},
    {"vadar", "mode", "1 holds at the peak while the gate is on, then releases; 0 releases as soon as the attack ends.\n", 0},
    {"lfo", "bpm",
     "the panel's read-out, no state line: 15 \u00d7 `frequency` with the fraction dropped (the cycles per minute "
     "over 4: 15 at 1 Hz, 2 to 287 over the control's range), the free-running rate even while synced; a message "
     "to it changes nothing.\n", 0},
    {"sync_lfo", "tempo",
     "the panel's tempo entry, no state line: a message to it changes nothing; the own clock's tempo comes from "
     "`tempo_coarse_param` and `tempo_fine_param`.\n", 0},
    {"sync_lfo", "reset",
     "the Reset button, no state line: a message of 1 restarts the cycle at the start of the next block, as a "
     "rise on inlet 2 does: the wave begins its cycle again, the clock's steps are counted afresh and outlet 2 "
     "(Reset Output) gives 1 for one sample; a further 1 acts only after a 0; other values change nothing.\n", 0},
    {"plectre", "trigger",
     "the Trig button, no state line: any message, whatever its value (0 or none too), plucks at the first "
     "sample of the next block as a rising gate on inlet 1 would, whatever the gate (a pluck under way starts its "
     "rise again); with `strength` 0 nothing sounds.\n", 0},
    {"noise_mallet", "trigger",
     "the Trig button, no state line: a message of any value but 0 strikes at the first sample of the next block "
     "as a rising gate on inlet 1 would, whatever the gate; 0 and a message without a value change nothing.\n", 0},
    {"mallet", "trigger",
     "the Trig button, no state line: a message of any value but 0 counts as a rising gate on inlet 1 at the "
     "first sample of the next block, whatever the gate, so the strike comes 111 / 2^(inlet 2) samples later; 0 "
     "and a message without a value change nothing.\n", 0},
    {"vco", "frequency",
     "the panel's read-out, no state line: the frequency at 0 V in whole Hz, 2^(`coarse` + `fine` + `range`) "
     "with the fraction dropped (261 for the default middle C), the inlets' modulation left out; a message to "
     "it changes nothing.\n", 0},
    {"player", "stop",
     "the Off button, no state line: any message, whatever its value, stops the file at the start of the next "
     "block and puts it back to its beginning (`play` then reads 0); the button always reads back 0; without a "
     "loaded file nothing happens. `play`, or inlet 1 as `gate` sets, starts it again from its beginning.\n", 0},
    {"player", "8bit",
     "a light, no state line: 1 while the loaded file has 8-bit samples, 0 otherwise or without a file; a "
     "message to it changes nothing.\n", 0},
    {"player", "16bit",
     "a light, no state line: 1 while the loaded file has 16-bit samples, 0 otherwise or without a file; a "
     "message to it changes nothing.\n", 0},
    {"player", "mono",
     "a light, no state line: 1 while the loaded file has one channel, 0 otherwise or without a file; a message "
     "to it changes nothing.\n", 0},
    {"player", "stereo",
     "a light, no state line: 1 while the loaded file has two channels, 0 otherwise or without a file; a message "
     "to it changes nothing.\n", 0},
    {"multi_mode", "amp_highpass", kStruckHighpass, 0},
    {"string", "amp_highpass", kStruckHighpass, 0},
    {"beam", "amp_highpass", kStruckHighpass, 0},
    {"marimba", "amp_highpass", kStruckHighpass, 0},
    {"membrane", "amp_highpass", kStruckHighpass, 0},
    {"plate", "amp_highpass", kStruckHighpass, 0},
    {"sbandpass2", "center",
     "a read-out, no state line: the centre frequency as a position of the other filters' cutoff control, "
     "12.7 \u00d7 log2(Hz / 16) rounded and held within 0 to 127 (16 Hz to 16384 Hz), Hz the centre the filter "
     "has at the synth's present rate (its coefficients are kept from creation, made from the Center Frequency "
     "argument at the rate it was built for). The module ignores every message: sending it changes nothing.\n",
     0},
    {"sbandpass2", "resonance",
     "a read-out, no state line: the damping the filter was built with (the Resonance argument held within "
     "0.0001 to 1) as a position of the other filters' resonance control, 127 \u00d7 (1 - \u221a((damping - "
     "0.0001) / 0.99)) with the fraction dropped, 0 from a damping of 0.9901 up; sending it changes nothing.\n",
     0},
    {"comb", "frequency",
     "the panel's read-out, no state line: the comb's pitch in whole Hz, 2^(`coarse` + `fine` + `range`) with "
     "the fraction dropped (256 by default), the inlets' modulation left out; a message to it changes nothing.\n",
     0},
    // Envelopes, effects, in/out, logic, sequencers, mixers and routing
    {"volume", "amplitude", kSquareGain, 0},
    {"volume", "unity", kVolumeUnity, 0},
    {"slider", "amplitude", kSquareGain, 0},
    {"slider", "unity", kVolumeUnity, 0},
    {"knob", "amplitude", kSquareGain, 0},
    {"knob", "unity", kVolumeUnity, 0},
    {"lin_gain", "gain",
     "the gain factor itself (a state value is taken as it is, outside `Min` .. `Max` too): position p gives "
     "`Min` + p (`Max` - `Min`) / 128, so the top position stops one step short of `Max` (0.992 with the default "
     "0 and 1); every change, a state value too, glides over 4000 samples (0.09 s at 44100 Hz).\n", 0},
    {"lin_gain", "ratio", "stored and saved; it does not change the sound.\n", 0},
    {"lin_gain", "granularity", "stored and saved; it does not change the sound.\n", 0},
    {"lin_gain", "amplitude", "the older keyword for `gain`, read only.\n", 0},
    {"gain", "amplitude", kSquareGain, 0},
    {"gain", "unity", kGainUnity, 0},
    {"gain2", "amplitude", kSquareGain, 0},
    {"gain2", "amplitude2", kSquareGain, 0},
    {"gain2", "unity", kGainUnity, 0},
    {"gain3", "amplitude", kSquareGain, 0},
    {"gain3", "amplitude2", kSquareGain, 0},
    {"gain3", "amplitude3", kSquareGain, 0},
    {"gain3", "unity", kGainUnity, 0},
    {"gain4", "amplitude", kSquareGain, 0},
    {"gain4", "amplitude2", kSquareGain, 0},
    {"gain4", "amplitude3", kSquareGain, 0},
    {"gain4", "amplitude4", kSquareGain, 0},
    {"gain4", "unity", kGainUnity, 0},
    {"adsr", "attack", kEnvelopeAttack, 0},
    {"adsr", "decay", kEnvelopeDecay, 0},
    {"adsr", "sustain", kEnvelopeSustain, 0},
    {"adsr", "release", kEnvelopeRelease, 0},
    {"vadsr", "attack", kEnvelopeAttack, 0},
    {"vadsr", "decay", kEnvelopeDecay, 0},
    {"vadsr", "sustain", kEnvelopeSustain, 0},
    {"vadsr", "release", kEnvelopeRelease, 0},
    {"vadsr", "attack_mod", kEnvelopeTimeMod, 2},
    {"vadsr", "decay_mod", kEnvelopeTimeMod, 3},
    {"vadsr", "sustain_mod",
     "the depth of inlet 4's control of the level, read when a note starts: the peak and the sustain level are "
     "multiplied by 2^((inlet voltage - 0.5) \u00d7 depth), 0.5 V leaving them as set; 0 (the default) to 3.97 "
     "(position p gives p/32).\n", 0},
    {"vadsr", "release_mod", kEnvelopeTimeMod, 5},
    {"adar", "attack", kEnvelopeAttack, 0},
    {"adar", "release",
     "seconds from the level where the release starts (the gate's fall, or the attack's end with `mode` 0) down "
     "to 0, on the law of `attack`.\n", 0},
    {"vadar", "attack", kEnvelopeAttack, 0},
    {"vadar", "release",
     "seconds from the level where the release starts (the gate's fall, or the attack's end with `mode` 0) down "
     "to 0, on the law of `attack`.\n", 0},
    {"vadar", "attack_mod", kEnvelopeTimeMod, 2},
    {"vadar", "release_mod", kEnvelopeTimeMod, 3},
    {"portamento", "time",
     "seconds: the output follows the input through a one-pole glide of time constant `time` / 2\u03c0, so it "
     "covers 63 % of a jump in `time` / 2\u03c0 and all but 0.2 % (e^-2\u03c0) in `time`; the control gives "
     "e^(0.08 p) milliseconds, 0.001 s to 25.8 s (1 s near position 86). With `prop_cst` 0 it is the time of "
     "a jump of 1 V (an octave).\n", 0},
    {"portamento", "prop_cst",
     "1 the same glide time for every jump; 0 the time grows with the square root of the jump in volts, "
     "`time` \u00d7 \u221a|jump| (two octaves take 1.41 times as long as one).\n", 0},
    {"portamento", "legato",
     "1 glides only while a legato gate on a third inlet is held, an inlet MOM text cannot wire: unwired, each "
     "jump is taken at once after 100 to 150 samples; 0 (the default) ignores it.\n", 0},
    {"reverb", "damping_coef",
     "0 to 0.9999: the factor each wave in the tubes takes once per round trip; 0 (the default until the panel "
     "or a state text sets it) lets no wave return, so the tubes do not ring, and the nearer 1 the longer they "
     "ring. Position p gives \u221a((1 - cos(p\u03c0/127)) \u00d7 0.4999).\n", 0},
    {"tremolo", "wave_mix",
     "the blend of triangle and square the wave type sets (0 or 1), shown only; no state line.\n", 0},
    {"static_delay", "time_param",
     "the control's position, 0 to 127: the delay is 5 (p/127)^2 seconds in whole samples (64: 1.27 s, 127: 5 s); "
     "a new value glides there over one second (a one-pole glide of time constant 1/2\u03c0 s) and settles "
     "0.2 % (e^-2\u03c0) of the change short of it.\n", 0},
    {"sync_ping_pong_delay", "feedback",
     "0 to 0.99 (position p gives p/128): each line's delayed output times this feeds the other line, so the echoes "
     "cross sides.\n", 0},
    {"sync_ping_pong_delay", "cutoff",
     "Hz, the corner of the one-pole low-pass each line's input (the signal and the feedback) passes: position p "
     "gives 2^(p/13 + 4), 16 Hz to 13962 Hz; 4000 by default.\n", 0},
    {"sync_ping_pong_delay", "angle",
     "the balance of the inputs into the lines: 1 all into the left line (gain 0.97), 0.5 both at 0.85 (the "
     "default), 0 all into the right; the panel's lowest position is 1.\n", 0},
    {"sync_ping_pong_delay", "dry", "the gain of the input in the output, 0 to 2 (1 by default).\n", 0},
    {"sync_ping_pong_delay", "wet", "the gain of the delayed lines in the output, 0 to 2 (0.5 by default).\n", 0},
    {"sync_ping_pong_delay", "bypass", "1 both inputs pass unchanged; 0 (the default) the delay runs.\n", 0},
    {"sync_ping_pong_delay", "mix", "read from older texts: sets `wet` to the value and `dry` to 1 minus it.\n", 0},
    {"shifter", "fine", "octaves added to the shift, -0.25 to 0.245 (three semitones either way).\n", 0},
    {"shifter", "modulation1",
     "octaves of shift per volt on inlet 3, 0 to 1.98 (position p gives p/64): the pitch is multiplied by "
     "2^(`modulation1` \u00d7 inlet 3 + `modulation2` \u00d7 inlet 4 + `coarse` + `fine` + `range`).\n", 0},
    {"shifter", "modulation2", "octaves of shift per volt on inlet 4, as `modulation1`.\n", 0},
    {"shifter", "frequency", "the panel's readout: the shifted frequency of middle C in Hz; no state line.\n", 0},
    {"pick_up", "a",
     "the symmetry, the coil's offset from the object's rest position across its motion, -2 to 1.97 "
     "(position p gives (p - 64)/32): 0 faces the object, so the output is symmetric (even harmonics only, "
     "mainly the second); away from 0 the fundamental comes through.\n", 0},
    {"pick_up", "b",
     "the distance from the object to the coil, 1.5 (the lowest position) to 0.51 (the top), above 0: the nearer, "
     "the louder and the more distorted. The flux is 1 / ((x \u00d7 `amp_in` + a)^2 + b^2) for the input x.\n", 0},
    {"pick_up", "saturation", "stored and saved; it does not change the sound.\n", 0},
    {"pick_up", "amp_in",
     "a gain factor on the input before the coil, the control's -30 dB to -6.2 dB (0.032 to 0.49); a state value may "
     "be any.\n", 0},
    {"pick_up", "amp_out", "a gain factor on the output, the control's -6 dB to +23.8 dB (0.5 to 15.4).\n", 0},
    {"pick_up", "model",
     "0 the flux through the coil, high-passed at about 70 Hz to take off its constant part; 1 the coil's voltage, "
     "from the flux's rate of change.\n", 0},
    {"pick_up", "srate", "read from older texts: the sample rate the voltage model (`model` 1) uses.\n", 0},
    {"phaser", "on_off",
     "1 (the default) on; 0 the input passes unchanged; a change from the panel crossfades over 0.1 s, one from "
     "the state text takes effect at once.\n", 0},
    {"phaser", "modulation",
     "octaves of sweep, 0 to 4: the four all-pass stages' tuning moves by a factor 2^(u \u00d7 modulation), u being "
     "the internal triangle (-1 to 1) or, with `external_lfo` 1, the voltage on inlet 2.\n", 0},
    {"phaser", "depth",
     "the wet share, 0 to 1: the output is depth \u00d7 all-passed + (1 - depth) \u00d7 input; 0.5 gives the "
     "deepest notches.\n", 0},
    {"phaser", "feedback", "0 to 0.99: the fourth stage's output times this is added to the stages' input.\n", 0},
    {"phaser", "frequency",
     "Hz, 32 to 4096 (500 by default): the stages' tuning; with `depth` 0.5 the first notch lies near it (527 Hz "
     "at 500) and a second about six times higher.\n", 0},
    {"phaser", "sync_index",
     "0 the internal LFO runs at `speed`; 1 to 24 it follows the tempo, one cycle lasting step N of the table of "
     "the synced delays' `steps_param`.\n", 0},
    {"phaser", "speed", "the internal LFO's rate in cycles per minute, 9 to 360 (0.15 to 6 Hz), 60 by default.\n", 0},
    {"phaser", "external_lfo",
     "1 (the default) the sweep follows inlet 2 (unwired, the stages stay at `frequency`); 0 the internal LFO.\n", 0},
    {"flanger", "delay", kChorusDelay, 0},
    {"flanger", "sample_fdelay", kChorusFdelay, 0},
    {"flanger", "sample_idelay", kChorusIdelay, 0},
    {"flanger", "feedback",
     "0 to 0.99 (position p gives p/128): the delayed output times this is added back into the line.\n", 0},
    {"flanger", "modulation",
     "how far inlet 2 sweeps the delay: the delay is `delay` \u00d7 (1 + modulation \u00d7 inlet voltage); "
     "0 to 0.977, on a cube law (position p gives (p/128)^3).\n", 0},
    {"flanger", "depth", kChorusDepth, 0},
    {"flanger", "milliseconds", kChorusMilliseconds, 0},
    {"stereo_chorus", "delay_l", kChorusDelay, 0},
    {"stereo_chorus", "delay_r", kChorusDelay, 0},
    {"stereo_chorus", "sample_fdelay_l", kChorusFdelay, 0},
    {"stereo_chorus", "sample_fdelay_r", kChorusFdelay, 0},
    {"stereo_chorus", "sample_idelay_l", kChorusIdelay, 0},
    {"stereo_chorus", "sample_idelay_r", kChorusIdelay, 0},
    {"stereo_chorus", "feedback_l",
     "0 to 0.99 (position p gives p/128): the left line's output times this is added back into the left line.\n", 0},
    {"stereo_chorus", "feedback_r", "the same for the right line.\n", 0},
    {"stereo_chorus", "feedback_c",
     "0 to 0.99: cross feedback, the left output times this into the right line and the right output into the "
     "left.\n", 0},
    {"stereo_chorus", "modulation",
     "how far inlet 3 sweeps the delays: each is its base \u00d7 (1 + modulation \u00d7 inlet voltage) (the right "
     "one 1 - ... with `inv` 1); 0 to 0.977, on a cube law (position p gives (p/128)^3).\n", 0},
    {"stereo_chorus", "depth", kChorusDepth, 0},
    {"stereo_chorus", "milliseconds_l", kChorusMilliseconds, 0},
    {"stereo_chorus", "milliseconds_r", kChorusMilliseconds, 0},
    {"hold", "hold",
     "the Hold button, no state line: on, it takes the input at the next sample and holds it whatever inlet 1 "
     "does; off, inlet 1 rules again: the input is taken each time it rises above 0.1 V and held until the next "
     "rise.\n", 0},
    {"reverberator", "size_ratio",
     "the room factor `size` sets (0.65, 1, 1.5 or 2); a state value is snapped to the nearest of the four.\n", 0},
    {"polyvkey", "stretch", kKeyStretch, 0},
    {"polyvkey", "error", kKeyError, 0},
    {"polyvkey", "velocity_curve", kKeyCurve, 0},
    {"polykey", "stretch", kKeyStretch, 0},
    {"polykey", "error", kKeyError, 0},
    {"keyboard", "clock",
     "the keyboard's own sample count, by which it times the MIDI notes it receives; set by the engine, no state "
     "line.\n", 0},
    {"keyboard", "stretch", kKeyStretch, 0},
    {"keyboard", "error", kKeyError, 0},
    {"vkeyboard", "stretch", kKeyStretch, 0},
    {"vkeyboard", "error", kKeyError, 0},
    {"vkeyboard", "velocity_curve", kKeyCurve, 0},
    {"audio_out", "on", kAudioOutOn, 0},
    {"audio_out", "light", kLight, 0},
    {"stereo_audio_out", "on", kAudioOutOn, 0},
    {"stereo_audio_out", "light", kLight, 0},
    {"recorder", "record", kRecorderRecord, 0},
    {"recorder", "stop", kRecorderStop, 0},
    {"recorder", "clipping", kRecorderClipping, 0},
    {"recorder", "mono", kRecorderFormatLight, 0},
    {"recorder", "stereo", kRecorderFormatLight, 0},
    {"recorder", "8bit", kRecorderFormatLight, 0},
    {"recorder", "16bit", kRecorderFormatLight, 0},
    {"recorder", "trigger", kRecorderTrigger, 0},
    {"recorder", "clip", kRecorderClip, 0},
    {"recorder", "choose", kRecorderChoose, 0},
    {"recorder", "filename", kRecorderFilename, 0},
    {"recorder", "format", kRecorderFormat, 0},
    {"recorder", "flags", kRecorderFlags, 0},
    {"recorder2", "record", kRecorderRecord, 0},
    {"recorder2", "stop", kRecorderStop, 0},
    {"recorder2", "clipping", kRecorderClipping, 0},
    {"recorder2", "mono", kRecorderFormatLight, 0},
    {"recorder2", "stereo", kRecorderFormatLight, 0},
    {"recorder2", "8bit", kRecorderFormatLight, 0},
    {"recorder2", "16bit", kRecorderFormatLight, 0},
    {"recorder2", "trigger", kRecorderTrigger, 0},
    {"recorder2", "clip", kRecorderClip, 0},
    {"recorder2", "choose", kRecorderChoose, 0},
    {"recorder2", "filename", kRecorderFilename, 0},
    {"recorder2", "format", kRecorderFormat, 0},
    {"recorder2", "flags", kRecorderFlags, 0},
    {"sequencer_dg_s", "tempo_coarse", kSeqTempoCoarse, 0},
    {"sequencer_dg_s", "tempo_fine", kSeqTempoFine, 0},
    {"sequencer_dg_s", "play", kSeqPlay, 0},
    {"sequencer_dg_s", "stop", kSeqStop, 0},
    {"sequencer_dg_s", "current_state", kSeqCurrentState, 0},
    {"sequencer_dg_s", "current_pattern", kSeqCurrentPattern, 0},
    {"sequencer_dg_s", "get_pattern", kSeqGetPattern, 0},
    {"sequencer_dg_s", "patterns", kSeqPatterns, 0},
    {"sequencer_dg_s", "p", kSeqP, 0},
    {"sequencer_dg_s", "current_song", kSeqCurrentSong, 0},
    {"sequencer_dg_s", "mode", kSeqMode, 0},
    {"sequencer_dg_s", "songs", kSeqSongs, 0},
    {"sequencer_dg", "tempo_coarse", kSeqTempoCoarse, 0},
    {"sequencer_dg", "tempo_fine", kSeqTempoFine, 0},
    {"sequencer_dg", "play", kSeqPlay, 0},
    {"sequencer_dg", "stop", kSeqStop, 0},
    {"sequencer_dg", "current_state", kSeqCurrentState, 0},
    {"sequencer_dg", "current_pattern", kSeqCurrentPattern, 0},
    {"sequencer_dg", "get_pattern", kSeqGetPattern, 0},
    {"sequencer_dg", "patterns", kSeqPatterns, 0},
    {"sequencer_dg", "p", kSeqP, 0},
    {"sequencer_sg_s", "tempo_coarse", kSeqTempoCoarse, 0},
    {"sequencer_sg_s", "tempo_fine", kSeqTempoFine, 0},
    {"sequencer_sg_s", "play", kSeqPlay, 0},
    {"sequencer_sg_s", "stop", kSeqStop, 0},
    {"sequencer_sg_s", "current_state", kSeqCurrentState, 0},
    {"sequencer_sg_s", "current_pattern", kSeqCurrentPattern, 0},
    {"sequencer_sg_s", "get_pattern", kSeqGetPattern, 0},
    {"sequencer_sg_s", "patterns", kSeqPatterns, 0},
    {"sequencer_sg_s", "p", kSeqP, 0},
    {"sequencer_sg_s", "current_song", kSeqCurrentSong, 0},
    {"sequencer_sg_s", "mode", kSeqMode, 0},
    {"sequencer_sg_s", "songs", kSeqSongs, 0},
    {"sequencer_sg", "tempo_coarse", kSeqTempoCoarse, 0},
    {"sequencer_sg", "tempo_fine", kSeqTempoFine, 0},
    {"sequencer_sg", "play", kSeqPlay, 0},
    {"sequencer_sg", "stop", kSeqStop, 0},
    {"sequencer_sg", "current_state", kSeqCurrentState, 0},
    {"sequencer_sg", "current_pattern", kSeqCurrentPattern, 0},
    {"sequencer_sg", "get_pattern", kSeqGetPattern, 0},
    {"sequencer_sg", "patterns", kSeqPatterns, 0},
    {"sequencer_sg", "p", kSeqP, 0},
    {"sequencer_cv_s", "tempo_coarse", kSeqTempoCoarse, 0},
    {"sequencer_cv_s", "tempo_fine", kSeqTempoFine, 0},
    {"sequencer_cv_s", "play", kSeqPlay, 0},
    {"sequencer_cv_s", "stop", kSeqStop, 0},
    {"sequencer_cv_s", "current_state", kSeqCurrentState, 0},
    {"sequencer_cv_s", "current_pattern", kSeqCurrentPattern, 0},
    {"sequencer_cv_s", "get_pattern", kSeqGetPattern, 0},
    {"sequencer_cv_s", "patterns", kSeqPatterns, 0},
    {"sequencer_cv_s", "p", kSeqP, 0},
    {"sequencer_cv_s", "current_song", kSeqCurrentSong, 0},
    {"sequencer_cv_s", "mode", kSeqMode, 0},
    {"sequencer_cv_s", "songs", kSeqSongs, 0},
    {"sequencer_cv", "tempo_coarse", kSeqTempoCoarse, 0},
    {"sequencer_cv", "tempo_fine", kSeqTempoFine, 0},
    {"sequencer_cv", "play", kSeqPlay, 0},
    {"sequencer_cv", "stop", kSeqStop, 0},
    {"sequencer_cv", "current_state", kSeqCurrentState, 0},
    {"sequencer_cv", "current_pattern", kSeqCurrentPattern, 0},
    {"sequencer_cv", "get_pattern", kSeqGetPattern, 0},
    {"sequencer_cv", "patterns", kSeqPatterns, 0},
    {"sequencer_cv", "p", kSeqP, 0},
    {"sequencer", "pitch_display",
     "how the panel shows the steps' pitches (0 or 1); saved and sent back to the panel, without effect on the "
     "sound.\n", 0},
    {"sequencer", "tempo_coarse", kSeqTempoCoarse, 0},
    {"sequencer", "tempo_fine", kSeqTempoFine, 0},
    {"sequencer", "play", kSeqPlay, 0},
    {"sequencer", "stop", kSeqStop, 0},
    {"sequencer", "current_state", kSeqCurrentState, 0},
    {"sequencer", "current_pattern", kSeqCurrentPattern, 0},
    {"sequencer", "get_pattern", kSeqGetPattern, 0},
    {"sequencer", "patterns", kSeqPatterns, 0},
    {"sequencer", "p", kSeqP, 0},
    {"sequencer", "current_song", kSeqCurrentSong, 0},
    {"sequencer", "mode", kSeqMode, 0},
    {"sequencer", "songs", kSeqSongs, 0},
    {"on_off", "light", kLight, 0},
    {"on_off2", "light", kLight, 0},
    {"on_off3", "light", kLight, 0},
    {"on_off4", "light", kLight, 0},
};

}  // namespace

// Builds a Markdown list for one module type by walking the whole of kRows and adding an entry for
// each row of that type, in table order. For selector2 the result is a single line: a dash, state
// in backquotes, a colon and kSelector. A type without rows gives an empty string, not an error.
// It reads only constant data, so calls do not influence one another.
std::string parameter_values(const std::string& type)
{
    // Starts empty and stays so when no row matches, which lets a caller recognise a type without
    // explanations by testing for an empty result.
    std::string out;
    // Runs to the end of the table without stopping after the first group of matches. The rows of
    // a type are scattered: lfo has srate near the top, wave_type further down, its frequency and
    // sync rows later still and bpm after the sequencers, so an early exit would lose entries.
    for (const Row& row : kRows) {
        // A comparison of the full name, so on_off does not pick up the rows of on_off2, nor adsr
        // those of vadsr. Spelling and case have to agree with the table exactly.
        if (type != row.type)
            continue;
        // Works on a copy, because the replacement below must not write to a string literal. A
        // null text stands for the division table, which three steps_param rows share instead of
        // repeating it.
        std::string text = row.text ? row.text : kSteps;
        // Fills in the inlet number: for the release_mod of vadsr, with inlet 5, "inlet %d's
        // control" becomes "inlet 5's control". Only the first %d is replaced, so a text can hold
        // one. A plain search is used on texts with bare percent signs, such as "(0.2 %)", which
        // printf formatting would misread; rows without the mark pass through unchanged.
        if (const size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(row.inlet));
        // Tests the row and not the copy, which is filled by now in either case. The added newline
        // leaves a blank line after the last line of the division table, so that the next entry is
        // not taken for part of it.
        if (!row.text)
            text += "\n";
        // Adds no newline of its own and relies on the one that ends each text; a text without it
        // would run into the following entry. The key is wrapped in a std::string because two
        // character pointers cannot be added.
        out += "- `" + std::string(row.key) + "`: " + text;
    }
    // The result ends with a newline whenever it is not empty, so a caller can append further
    // lines directly. For sync_delay, whose only row is the division table, it ends with a blank
    // line.
    return out;
}
