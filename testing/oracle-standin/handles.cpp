#include "testing/oracle-standin/handles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "testing/oracle-standin/sql_rewrite.h"

namespace velquor::oracle_standin {
namespace {

// Addresses are kept inverted: a handle nobody freed stays unreachable, so LeakSanitizer still
// reports it. Never destroyed, so that calls made while the process exits still find it.
std::unordered_set<uintptr_t>& Live() {
  static auto* live = new std::unordered_set<uintptr_t>;
  return *live;
}

// Guards the list alone, apart from the call lock: OCIBreak looks up its handles while another
// thread's call holds that lock.
std::mutex& LiveMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

uintptr_t Key(const void* address) { return ~reinterpret_cast<uintptr_t>(address); }

Handle* FindLocked(const void* address, Kind kind) {
  if (!address || !Live().count(Key(address))) return nullptr;
  auto* handle = static_cast<Handle*>(const_cast<void*>(address));
  return handle->kind == kind ? handle : nullptr;
}

}  // namespace

void Misuse(const std::string& what) {
  std::fprintf(stderr, "oracle stand-in: misuse: %s\n", what.c_str());
  std::abort();
}

Handle::Handle(Kind kind, Handle* parent) : kind(kind), parent(parent) {
  if (parent) ++parent->children;
  std::lock_guard lock(LiveMutex());
  Live().insert(Key(this));
}

Handle::~Handle() {
  if (parent) --parent->children;
  Retire(this);
}

Handle* FindHandle(const void* address, Kind kind) {
  std::lock_guard lock(LiveMutex());
  return FindLocked(address, kind);
}

size_t LiveHandleCount() {
  std::lock_guard lock(LiveMutex());
  return Live().size();
}

bool VisitLiveHandle(const void* address, Kind kind, const std::function<void(Handle&)>& visit) {
  std::lock_guard lock(LiveMutex());
  Handle* handle = FindLocked(address, kind);
  if (handle) visit(*handle);
  return handle != nullptr;
}

void Retire(Handle* handle) {
  std::lock_guard lock(LiveMutex());
  Live().erase(Key(handle));
}

Statement::Statement(Service* service, std::string sql)
    : Handle(kKind, service), sql(std::move(sql)), type(StatementType(this->sql)) {}

Statement::~Statement() {
  for (Param* param : params) delete param;
}

}  // namespace velquor::oracle_standin
