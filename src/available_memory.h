#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

// How much more memory this process can take before the system refuses it or kills it: the
// guards of routines whose tables grow with their arguments whatever the data compare their
// needs with it. Physical memory is not that bound: other processes hold part of it, a control
// group may cap the process far below it, and an address-space or data limit counts what the
// process holds already.

namespace qtm_detail {

// The number a file starts with (memory.max and its kin), or -1 when it holds none ("max") or
// cannot be read.
inline double file_number(std::string const& path) {
  double v = -1.0;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    if (std::fscanf(f, "%lf", &v) != 1) v = -1.0;
    std::fclose(f);
  }
  return v;
}

// The value of a "Name:   value kB" line of /proc/meminfo or /proc/self/status, in bytes; -1
// when absent.
inline double kb_field(char const* path, char const* name) {
  double v = -1.0;
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return v;
  char line[256];
  const std::size_t len = std::strlen(name);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, name, len) == 0 && line[len] == ':') {
      double kb = 0.0;
      if (std::sscanf(line + len + 1, "%lf", &kb) == 1) v = kb * 1024.0;
      break;
    }
  }
  std::fclose(f);
  return v;
}

// This process's control group under the unified hierarchy (v2: the line "0::path") or under the
// memory controller (v1: "N:...memory...:path") of /proc/self/cgroup; "" when not found.
inline std::string cgroup_path(bool unified) {
  std::string found;
  FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (f == nullptr) return found;
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char* first = std::strchr(line, ':');
    char* second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
    if (second == nullptr) continue;
    const std::string controllers(first + 1, second);
    bool match = unified ? controllers.empty() : false;
    if (!unified) {
      // a comma-separated list that names "memory"
      std::size_t at = 0;
      while (!match && at <= controllers.size()) {
        std::size_t end = controllers.find(',', at);
        if (end == std::string::npos) end = controllers.size();
        match = controllers.compare(at, end - at, "memory") == 0;
        at = end + 1;
      }
    }
    if (match) {
      found = second + 1;
      while (!found.empty() && (found.back() == '\n' || found.back() == '/')) found.pop_back();
      break;
    }
  }
  std::fclose(f);
  return found;
}

// Limit less usage of a control group whose files are `limit` and `usage` in the group's own
// directory under `root`, or in `root` itself (a group namespace shows its own group there);
// -1 when no limit is set.
inline double cgroup_room(std::string const& root, std::string const& path, char const* limit,
                          char const* usage) {
  for (std::string const& dir : {root + path, root}) {
    const double cap = file_number(dir + "/" + limit);
    if (cap < 0.0) continue;
    const double used = file_number(dir + "/" + usage);
    return used >= 0.0 && used < cap ? cap - used : (used >= cap ? 0.0 : cap);
  }
  return -1.0;
}

// The least of what the system has available (MemAvailable), the room left in the control group
// (v2 memory.max - memory.current, v1 memory.limit_in_bytes - memory.usage_in_bytes), and the
// room left under the address-space and data limits (the limit less the process's VmSize and
// VmData). -1 when none of them is known.
inline double available_memory() {
  double least = -1.0;
  auto lower_to = [&least](double room) {
    if (room >= 0.0 && (least < 0.0 || room < least)) least = room;
  };
  lower_to(kb_field("/proc/meminfo", "MemAvailable"));
  lower_to(cgroup_room("/sys/fs/cgroup", cgroup_path(true), "memory.max", "memory.current"));
  lower_to(cgroup_room("/sys/fs/cgroup/memory", cgroup_path(false), "memory.limit_in_bytes",
                       "memory.usage_in_bytes"));
  const struct {
    int resource;
    char const* held;
  } limits[] = {{RLIMIT_AS, "VmSize"}, {RLIMIT_DATA, "VmData"}};
  for (auto const& l : limits) {
    struct rlimit limit;
    if (getrlimit(l.resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
    const double cap = static_cast<double>(limit.rlim_cur);
    const double held = kb_field("/proc/self/status", l.held);
    lower_to(held >= 0.0 ? (held < cap ? cap - held : 0.0) : cap);
  }
  return least;
}

}  // namespace qtm_detail
