// The hit log's reader and the activity picture on any text: every number
// that reaches the picture lies within the reader's bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "log/Activity.h"
#include "log/HitLogReader.h"
#include "platform/Framebuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hitlog::Activity activity;
    const auto outcome = hitlog::ReadHitLog(text, [&activity](const hitlog::HitRow& row) {
        if (!(row.seconds >= 0 && row.seconds <= hitlog::kMaxHitSeconds)) std::abort();
        if (row.frequencyHz < 0 || row.frequencyHz > hitlog::kMaxFrequencyHz) std::abort();
        return activity.Add(row);
    });
    if (outcome.error && outcome.error->line == 0) std::abort();
    platform::Framebuffer fb;
    hitlog::DrawActivity(fb, activity, hitlog::Span{1440000 * 100, 1460000 * 100});
    hitlog::ChannelTable(activity.Busiest(hitlog::kTableRows));
    return 0;
}
