// Asking the dataset's server, off the UI thread, whether the station data changed since its
// download: the three files' status alone, with the stamps kept from the download.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "net/http_client.hpp"
#include "pipeline/fetcher.hpp"

namespace pitamaru::ui {

// What the hint line says about an answer: the dataset the same, changed or not known; or, when
// the question failed (`problem` not empty), what happened and what to do, then the library's
// words (`detail`) after "詳しく:".
std::string update_check_text(pipeline::Freshness freshness, const std::string& problem = {},
                              const std::string& detail = {});
// When there is no address to ask.
inline constexpr std::string_view UPDATE_NO_ADDRESS = "データセットのアドレスが決まっていないので、確かめられないぬん";
inline constexpr std::string_view UPDATE_ASKING = "駅データの更新があるか確かめているぬん...";

class UpdateCheck {
public:
    struct Outcome {
        pipeline::Freshness freshness = pipeline::Freshness::unknown;
        std::string problem;  // set when the question failed: in the program's words
        std::string detail;   // and in the library's
    };

    // Starts asking at `url` through `http`, which must outlive this.
    UpdateCheck(net::HttpClient& http, std::string url, pipeline::DatasetStamps stamps);
    // Tells the question to stop and waits for its thread, which ends within moments.
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // The answer once it is there, without waiting.
    std::optional<Outcome> take();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::jthread thread_;
};

}  // namespace pitamaru::ui
