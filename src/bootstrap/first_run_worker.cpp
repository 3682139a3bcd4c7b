// The first-run worker: fetch, build, record the outcome, end the queue.
#include "bootstrap/first_run_worker.hpp"

#include <new>
#include <system_error>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

#include "bootstrap/http_failure.hpp"
#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/settings.hpp"
#include "net/http_client.hpp"
#include "pipeline/builder.hpp"
#include "pipeline/fetcher.hpp"

namespace pitamaru::bootstrap {

namespace fs = std::filesystem;

namespace {

// The unqualified C++ type name of an error from outside the program ("out_of_range"), so that
// library namespaces do not crowd the message box.
std::string _type_name(const std::type_info& type) {
    std::string name = type.name();
#if defined(__GNUG__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) name = demangled;
    std::free(demangled);
#endif
    for (std::string_view prefix : {"class ", "struct "})
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
    if (name.find('<') == std::string::npos) {
        const auto colon = name.rfind("::");
        if (colon != std::string::npos) name.erase(0, colon + 2);
    }
    return name;
}

// The status of a server's refusal, or 0.
int _refusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpError& e) {
        return e.status >= 400 ? e.status : 0;
    } catch (...) {
        return 0;
    }
}

std::string _text(std::string_view kind, std::string_view message) {
    std::string text(kind);
    text += ": ";
    text += message;
    return text;
}

}  // namespace

Job fetch_and_build_anew(net::HttpClient& http, std::string url, std::shared_ptr<pipeline::DatasetStamps> stamps) {
    return [&http, url = std::move(url), stamps = std::move(stamps)](
               const fs::path& folder, const std::string&, const core::Log& log, const pipeline::FileBytes& on_bytes,
               const net::CancelToken& cancel) {
        pipeline::fetch(http, folder, log,
                        {.force = true, .cancel = &cancel, .on_bytes = on_bytes, .stamps = stamps.get(), .url = url});
        cancel.check(core::path_to_utf8(folder));
        pipeline::build(folder, log, &cancel);
    };
}

void FirstRunState::succeed() {
    std::lock_guard lock(mutex_);
    result_.ok = true;
}

void FirstRunState::fail(std::string error, std::string advice, int status) {
    std::lock_guard lock(mutex_);
    result_.error = std::move(error);
    result_.advice = std::move(advice);
    result_.status = status;
}

FirstRunResult FirstRunState::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

Job fetch_and_build(net::HttpClient& http) {
    return [&http](const fs::path& data, const std::string& url, const core::Log& log,
                   const pipeline::FileBytes& on_bytes, const net::CancelToken& cancel) {
        pipeline::DatasetStamps stamps;
        pipeline::fetch(http, data, log, {.cancel = &cancel, .on_bytes = on_bytes, .stamps = &stamps, .url = url});
        core::Settings settings = core::Settings::load(core::Paths::in(data));
        if (!url.empty()) settings.dataset_url = url;
        settings.keep_stamps(stamps);
        settings.save();
        // Closed while the last file came in: the build is left for the next start.
        cancel.check(core::path_to_utf8(data));
        try {
            pipeline::build(data, log, &cancel);
        } catch (const pipeline::BuildError& e) {
            // Left in place, a file the build cannot read would count as downloaded at every
            // later start and fail it the same way.
            const fs::path file = data / core::path_from_utf8(e.file);
            std::error_code ec;
            if (e.file.empty() || !fs::is_regular_file(file, ec)) throw;
            fs::path kept;
            try {
                kept = core::set_aside(file);
            } catch (const core::FileError&) {
                throw e;  // the build's own error says more than the rename's
            }
            throw DatasetFileSetAside(e, kept);
        }
    };
}

Check check_dataset(net::HttpClient& http) {
    return [&http](const std::string& url, const net::CancelToken& cancel) {
        return pipeline::missing_at(http, url, &cancel);
    };
}

std::string error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpError& e) {
        return _text("HttpError", e.what());
    } catch (const pipeline::FetchError& e) {
        return _text("FetchError", e.what());
    } catch (const pipeline::BuildError& e) {
        return _text("BuildError", e.what());
    } catch (const core::FileError& e) {
        return _text("FileError", e.what());
    } catch (const fs::filesystem_error& e) {
        return _text("FileError", e.what());
    } catch (const std::exception& e) {
        return _text(_type_name(typeid(e)), e.what());
    } catch (...) {
        return _text("UnknownError", "");
    }
}

std::string failure_advice(const std::exception_ptr& error, std::string_view again) {
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpError& e) {
        return http_failure_text(e, again);
    } catch (const pipeline::FetchError&) {
        return "settings.json の \"dataset_url\" を確かめてほしいぬん。";
    } catch (const DatasetFileSetAside& e) {
        return "取ってきた " + e.file + " から駅データを作れなかったので、" + core::path_to_utf8(e.kept.filename()) +
               " として取っておいたぬん。" + std::string(again) + "くれれば、取り直すぬん。";
    } catch (const pipeline::BuildError&) {
        return "取ってきたデータから駅データを作れなかったぬん。データセットのファイルが壊れていないか"
               "確かめてほしいぬん。";
    } catch (const core::FileError&) {
    } catch (const fs::filesystem_error&) {
    } catch (...) {
        return std::string(again) + "ほしいぬん。";
    }
    return "データフォルダにファイルを書けなかったぬん。ディスクの空きと、フォルダに書き込めるかを"
           "確かめてほしいぬん。";
}

void run_worker(FirstRunState& state, const fs::path& data, const Job& job, const std::string& url) {
    try {
        std::error_code ec;
        fs::create_directories(data, ec);
        if (ec) throw core::FileError(core::path_to_utf8(data) + ": " + ec.message());
        job(
            data, url, [&state](const std::string& message) { state.queue.put(message); },
            [&state](std::size_t number, std::uint64_t bytes, std::uint64_t total) {
                state.queue.put_received({number, bytes, total});
            },
            state.cancel);
        state.succeed();
    } catch (...) {
        // Formatting the error must not lose the marker: the window waits for it.
        try {
            state.fail(error_text(std::current_exception()), failure_advice(std::current_exception(), state.again),
                       _refusal(std::current_exception()));
        } catch (...) {
        }
    }
    state.queue.put_end();
}

std::thread start_worker(std::shared_ptr<FirstRunState> state, fs::path data, Job job, std::string url) {
    return std::thread([state = std::move(state), data = std::move(data), job = std::move(job), url = std::move(url)] {
        run_worker(*state, data, job, url);
    });
}

}  // namespace pitamaru::bootstrap
