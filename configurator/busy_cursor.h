#pragma once

namespace velquor::configurator {

// Shows the busy cursor for as long as it lives, while a database client works.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace velquor::configurator
