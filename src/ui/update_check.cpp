// The update question's thread and its words.
#include "ui/update_check.hpp"

#include <mutex>
#include <utility>

#include "bootstrap/first_run_worker.hpp"
#include "bootstrap/http_failure.hpp"

namespace pitamaru::ui {

struct UpdateCheck::Shared {
    net::CancelToken cancel;
    std::mutex mutex;
    std::optional<Outcome> outcome;
};

std::string update_check_text(pipeline::Freshness freshness, const std::string& problem, const std::string& detail) {
    if (!problem.empty()) return detail.empty() ? problem : problem + "　" + bootstrap::details_line(detail);
    switch (freshness) {
        case pipeline::Freshness::same: return "駅データは最新のままぬん";
        case pipeline::Freshness::changed: return "データセットに新しい版があるぬん。「駅データを更新...」で入れ替えられるぬん";
        case pipeline::Freshness::unknown: break;
    }
    return "サーバーが版の目印を返さないので、更新があるかわからなかったぬん";
}

UpdateCheck::UpdateCheck(net::HttpClient& http, std::string url, pipeline::DatasetStamps stamps)
    : shared_(std::make_shared<Shared>()) {
    thread_ = std::jthread([shared = shared_, &http, url = std::move(url), stamps = std::move(stamps)] {
        Outcome outcome;
        try {
            outcome.freshness = pipeline::dataset_freshness(http, url, stamps, &shared->cancel);
        } catch (const net::HttpError& e) {
            outcome.problem = bootstrap::http_failure_text(e, bootstrap::AGAIN_LATER);
            outcome.detail = e.what();
        } catch (const std::exception& e) {
            outcome.problem = "更新があるか確かめられなかったぬん。もう一度ためしてほしいぬん。";
            outcome.detail = e.what();
        }
        std::lock_guard lock(shared->mutex);
        shared->outcome = std::move(outcome);
    });
}

UpdateCheck::~UpdateCheck() {
    shared_->cancel.cancel();
    if (thread_.joinable()) thread_.join();
}

std::optional<UpdateCheck::Outcome> UpdateCheck::take() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->outcome, std::nullopt);
}

}  // namespace pitamaru::ui
