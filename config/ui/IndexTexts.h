#pragma once
// Captions of the Index and About pages in both languages (UTF-8).
#include <string_view>

#include "config/ConfigModel.h"

namespace ConfigUi {

struct Caption {
    int id;
    std::string_view english;
    std::string_view chinese;
};

// Every caption of the Index page by control id (-1: the note beside the
// COM list).
const Caption* IndexCaptions(std::size_t& count);
std::string_view IndexCaption(int id, config::UiLanguage language);

// Tool tip of the buttons whose commands come with the configuration
// download.
std::string_view PendingDownloadTip(config::UiLanguage language);

// The About page.
inline constexpr std::string_view kAboutTitle = "ZentaConfig V1.0.9";
std::string_view AboutGroupTitle(config::UiLanguage language);
std::string_view AboutDescription(config::UiLanguage language);

inline std::string_view Pick(config::UiLanguage language, std::string_view english, std::string_view chinese) {
    return language == config::UiLanguage::Chinese ? chinese : english;
}

} // namespace ConfigUi
