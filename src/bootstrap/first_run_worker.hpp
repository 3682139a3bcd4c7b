// The first-run worker: fetches the dataset and builds the station master on a thread of its own,
// reporting progress through a queue and its outcome through a small guarded record. A window
// closed early raises the state's token and joins the thread, which then ends within moments.
#pragma once
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bootstrap/progress_queue.hpp"
#include "core/log.hpp"
#include "net/http_client.hpp"
#include "pipeline/builder.hpp"
#include "pipeline/fetcher.hpp"

namespace pitamaru::bootstrap {

struct FirstRunResult {
    bool ok = false;
    std::string error;   // "<kind>: <message>" when the work failed
    std::string advice;  // what the user can do about it, in the program's words
    int status = 0;      // the status of a server's refusal (400 and above); 0 for any other failure
};

// How the advice asks for another try: at the first start the program is started again, a later
// download is simply tried again.
inline constexpr std::string_view AGAIN_AT_START = "もう一度起動して";
inline constexpr std::string_view AGAIN_LATER = "もう一度ためして";

// What the worker and the window share.
class FirstRunState {
public:
    ProgressQueue queue;
    std::string_view again = AGAIN_AT_START;  // for failure_advice
    // Raised when nobody waits for the work any more; the job stops at its next request.
    net::CancelToken cancel;

    void succeed();
    void fail(std::string error, std::string advice = {}, int status = 0);
    // ok and error as one consistent pair.
    FirstRunResult result() const;

private:
    mutable std::mutex mutex_;
    FirstRunResult result_;
};

// The worker's job, run on `data` from the dataset address `url` (empty: the one the folder's
// settings.json keeps) with `log` for each step and `on_bytes` for each download's bytes; it ends
// soon, by returning or throwing, once `cancel` is raised.
using Job = std::function<void(const std::filesystem::path& data, const std::string& url, const core::Log& log,
                               const pipeline::FileBytes& on_bytes, const net::CancelToken& cancel)>;

// A dataset file that the build could not read, set aside (core::set_aside) so that the next start
// downloads it again; the builder's message stays the error's.
struct DatasetFileSetAside : pipeline::BuildError {
    DatasetFileSetAside(const pipeline::BuildError& error, std::filesystem::path kept_as)
        : pipeline::BuildError(error), kept(std::move(kept_as)) {}
    std::filesystem::path kept;
};

// The first start's job: fetch the missing dataset files through `http`, keep a `url` given as
// the folder's dataset address once every file has come in (a wrong address is thus never kept),
// then build stations.json and voronoi.json. A dataset file the build cannot read is set aside
// and DatasetFileSetAside thrown. Throws whatever the fetcher or builder throws otherwise
// (net::Cancelled when cancelled, during the build too: then neither file is written).
// `http` must outlive the worker.
Job fetch_and_build(net::HttpClient& http);
// A later update's job (the job's own url is not looked at): fetch all three files anew from
// `url` into the job's folder, keeping the
// servers' stamps in `stamps` (for the caller to save once the update is applied), then build
// stations.json and voronoi.json there; cancelled, it ends with net::Cancelled, the build too.
Job fetch_and_build_anew(net::HttpClient& http, std::string url, std::shared_ptr<pipeline::DatasetStamps> stamps);

// Which of the dataset's files the address `url` lacks (their remote paths); throws
// net::HttpError when no answer came. Runs off the UI thread and ends soon once `cancel` is raised.
using Check = std::function<std::vector<std::string_view>(const std::string& url, const net::CancelToken& cancel)>;
// Asks through `http`, which must outlive every call.
Check check_dataset(net::HttpClient& http);

// The error as the user reads it: its kind, a colon, a blank and its message ("HttpError: …",
// "BuildError: …"). Kinds outside the program's own are named by their C++ type.
std::string error_text(const std::exception_ptr& error);

// What the user can do about the error, by its real cause: the network is blamed only when no
// server answered; an address without the file, a dataset that does not build
// (and the name its file was set aside as) and a data folder that takes no files each say so.
// `again` asks for another try (AGAIN_AT_START or AGAIN_LATER).
std::string failure_advice(const std::exception_ptr& error, std::string_view again = AGAIN_AT_START);

// Runs on the worker thread: creates the data folder with its parents, runs `job` from `url`
// with the queue's put as its log and the state's token, records the outcome and, whatever
// happened, puts the end marker last.
void run_worker(FirstRunState& state, const std::filesystem::path& data, const Job& job, const std::string& url = {});

// Starts run_worker on a new thread that keeps `state` alive until it ends; the caller joins it.
std::thread start_worker(std::shared_ptr<FirstRunState> state, std::filesystem::path data, Job job,
                         std::string url = {});

}  // namespace pitamaru::bootstrap
