#include "OrluneSpeech/Audio/FfmpegLog.hpp"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace orlune::ffmpeg {

void quietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace orlune::ffmpeg
