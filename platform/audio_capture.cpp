/*
 * Accepts a capture format only when rate, channels and period are each above zero and within
 * their ceilings.
 */
#include "platform/audio_capture.hpp"

namespace telvik::platform {

bool validCaptureFormat(const CaptureFormat& f) {
    return f.sampleRate > 0 && f.sampleRate <= kMaxCaptureRate && f.channels > 0 &&
           f.channels <= kMaxCaptureChannels && f.periodFrames > 0 && f.periodFrames <= kMaxCapturePeriod;
}

}  // namespace telvik::platform
