// The words for a failed request to the dataset's server.
#include "bootstrap/http_failure.hpp"

namespace pitamaru::bootstrap {

namespace {

std::string _then(std::string_view lead, std::string_view again) {
    std::string text(lead);
    text += again;
    text += "ほしいぬん。";
    return text;
}

}  // namespace

std::string http_failure_text(const net::HttpError& error, std::string_view again) {
    constexpr std::string_view CHECK_ADDRESS = "settings.json の \"dataset_url\" が正しいか確かめてほしいぬん。";
    switch (error.kind) {
        case net::HttpFailure::status:
            if (error.status == 404 || error.status == 410)
                return "データセットのアドレスにファイルが無かったぬん。" + std::string(CHECK_ADDRESS);
            if (net::status_blames_address(error.status))
                return "データセットのサーバーにファイルを断られたぬん。" + std::string(CHECK_ADDRESS);
            return _then("データセットのサーバーの調子が悪いみたいぬん。しばらくしてから", again);
        case net::HttpFailure::stalled:
            return _then("データセットのサーバーが途中で返事をしなくなったぬん。ネットにつながっているか"
                         "確かめて、しばらくしてから",
                         again);
        case net::HttpFailure::cut_off:
            return _then("ダウンロードが途中で切れたぬん。ネットにつながっているか確かめて、", again);
        case net::HttpFailure::too_large:
            return "届いたファイルがデータセットにしては大きすぎたので、受け取らなかったぬん。" + std::string(CHECK_ADDRESS);
        case net::HttpFailure::cancelled:
            return "途中でやめたぬん。";
        case net::HttpFailure::unreachable:
        case net::HttpFailure::timed_out:
            break;
    }
    return _then("データセットのサーバーから返事が無かったぬん。ネットにつながっているかと、アドレスが"
                 "正しいかを確かめて、",
                 again);
}

std::string details_line(std::string_view what) {
    std::string line = "詳しく: ";
    line += what;
    return line;
}

}  // namespace pitamaru::bootstrap
