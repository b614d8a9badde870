// SPDX-License-Identifier: GPL-3.0-or-later
// The gated source: each sound reads its looped image through it, silent
// outside its start and stop frames, so the tone's edges fall on the frame.

#include "output/sidetone_internal.h"

#include <algorithm>
#include <cstring>

namespace output::sidetone {
namespace {

ma_result GateRead(ma_data_source* source, void* out, ma_uint64 count, ma_uint64* read) {
  GatedTone& g = *static_cast<GatedTone*>(source);
  const EngineClock& clock = System().clock;
  const std::uint64_t reads = clock.reads.load(std::memory_order_acquire);
  if (reads != g.readSeen) {
    // The first read of a sound started in the middle of an engine read
    // believes itself earlier than it is; its start is far enough ahead that
    // this stays silence, and the next engine read puts it right.
    g.readSeen = reads;
    g.position = clock.readStart.load(std::memory_order_relaxed);
  }
  const std::uint64_t start = g.startFrame.load(std::memory_order_acquire);
  const std::uint64_t stop = g.stopFrame.load(std::memory_order_acquire);
  auto* bytes = static_cast<std::uint8_t*>(out);
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t frame = g.position + done;
    std::uint64_t n = count - done;
    const bool sounding = frame >= start && frame < stop;
    if (frame < start) n = std::min(n, start - frame);
    if (sounding) n = std::min(n, stop - frame);
    if (bytes != nullptr) {
      std::uint8_t* at = bytes + done * g.bytesPerFrame;
      const ma_uint64 got = sounding ? ma_audio_buffer_read_pcm_frames(g.tone, at, n, MA_TRUE) : 0;
      std::memset(at + got * g.bytesPerFrame, 0, (n - got) * g.bytesPerFrame);
    }
    done += n;
  }
  g.position += count;
  if (read != nullptr) *read = count;
  return MA_SUCCESS;
}

ma_result GateSeek(ma_data_source* source, ma_uint64 frame) {
  return ma_audio_buffer_seek_to_pcm_frame(static_cast<GatedTone*>(source)->tone, frame);
}

ma_result GateFormat(ma_data_source* source, ma_format* format, ma_uint32* channels,
                     ma_uint32* rate, ma_channel* map, size_t mapCap) {
  return ma_data_source_get_data_format(static_cast<GatedTone*>(source)->tone, format, channels,
                                        rate, map, mapCap);
}

ma_result GateCursor(ma_data_source* source, ma_uint64* cursor) {
  return ma_audio_buffer_get_cursor_in_pcm_frames(static_cast<GatedTone*>(source)->tone, cursor);
}

ma_result GateLength(ma_data_source*, ma_uint64* length) {
  *length = 0;  // endless: the tone loops until its stop frame, then silence
  return MA_NOT_IMPLEMENTED;
}

ma_result GateLooping(ma_data_source*, ma_bool32) {
  return MA_SUCCESS;  // the image below loops always
}

constexpr ma_data_source_vtable kGateTable = {GateRead,   GateSeek,    GateFormat, GateCursor,
                                              GateLength, GateLooping, 0};

}  // namespace

bool InitGate(GatedTone& gate, ma_audio_buffer* tone, std::uint32_t bytesPerFrame) {
  gate.tone = tone;
  gate.bytesPerFrame = bytesPerFrame;
  ma_data_source_config config = ma_data_source_config_init();
  config.vtable = &kGateTable;
  return ma_data_source_init(&config, &gate) == MA_SUCCESS;
}

}  // namespace output::sidetone
