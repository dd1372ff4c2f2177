// corv-render's --master-record: the output bus's master recorder given a
// file as its save dialog would give it, recording from the first block.
#pragma once
#include <string>

class CorvOutputBus;
class Synth;

// Longest wait for the recorder's writer to make room in its ring.
constexpr int kMasterRecordWaitSeconds = 10;

// UI thread, before the first block. Chooses path (WAV when wav, else AIFF)
// and starts the recording. False with a message when the file cannot be
// made or the recording does not start.
bool master_record_start(CorvOutputBus& bus, Synth& synth, const std::string& path, bool wav, std::string& error);
// Between blocks: waits (at most kMasterRecordWaitSeconds) until the ring
// takes frames more. False with a message when the writer stalls.
bool master_record_wait(CorvOutputBus& bus, int frames, std::string& error);
// After the last block: stops the recording (the file is finished when the
// bus goes). False with a message when frames were lost.
bool master_record_stop(CorvOutputBus& bus, Synth& synth, std::string& error);
