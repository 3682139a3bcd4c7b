// Everything that differs between Windows and the other systems, in one place; the rest of the
// program is plain standard C++ and Qt.
#pragma once
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace pitamaru::core::platform {

// An environment variable as UTF-8; "" when unset.
std::string env(const char* name);
// The user's home folder: HOME / USERPROFILE, else the account's folder, else the current one.
std::filesystem::path home();
// The running executable's full path; empty when the system does not say.
std::filesystem::path executable();
// Whether this user may make or change files in `dir` (an existing folder). Root may write
// anywhere: system_program_folder is asked besides.
bool may_write_in(const std::filesystem::path& dir);
// A folder the system keeps its installed programs in (/usr/bin and the like; on Windows under
// Program Files or the Windows folder): never a place for a user's data, even for root.
bool system_program_folder(const std::filesystem::path& dir);
// POSIX but macOS: no DISPLAY and no WAYLAND_DISPLAY, so the toolkit's default platform has no
// screen to open. Windows and macOS always have their desktop.
bool lacks_display();
// fopen with a path that may hold any Unicode name.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);
// Pushes the file's written data to the disk; 0 on success.
int sync_file(std::FILE* f);
int process_id();
std::tm local_time(std::time_t t);
// Windows: system DPI awareness when shcore offers it. Elsewhere nothing.
void declare_dpi_aware() noexcept;
// Windows: lets another program take the foreground, which only the program the user is
// working with may hand on; a second start calls it before asking the first to come forward.
// Elsewhere nothing.
void let_others_come_forward() noexcept;
// Removing a lock file whose owner did not answer: gone (or gone already), kept by a process of
// this machine that still has it open (the owner lives), or refused by the file system (`why`).
struct LockRemoval {
    enum Kind { REMOVED, HELD, FAILED } kind;
    std::string why;
};
// Removes `path` unless a live process keeps it locked (POSIX: an exclusive flock(), which the
// toolkit's lock file holds for its whole life; Windows: the owner's open handle refuses deletion).
LockRemoval remove_unheld_lock(const std::filesystem::path& path);
// Lowers the calling thread's priority so that it runs on time no other thread wants: for work
// done ahead of need, which must not hold up a frame's own threads.
void run_in_background() noexcept;
// The processors this process may run on (its CPU affinity, as `taskset` or the Task Manager set
// it), at least 1: a machine's count overstates what a pinned process gets.
unsigned usable_processors() noexcept;
// The calling thread's id for the system's scheduler, 0 where the system offers none to use.
long scheduler_thread_id() noexcept;
// The processor the calling thread runs on now, -1 where the system does not tell.
int current_processor() noexcept;
// Sets the CPU affinity of the thread (by its scheduler id) to the process's own but `cpu`;
// false where the system refuses or offers no such call, or no other processor is left.
bool keep_thread_off(long thread, int cpu) noexcept;

}  // namespace pitamaru::core::platform
