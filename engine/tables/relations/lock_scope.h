#pragma once

// Ends a counted table lock when a scope ends, however it ends.

namespace lyravox {

template <class Table>
class TTdbLockScope {
public:
  using TEnd = void (Table::*)();

  TTdbLockScope(Table& table, TEnd end) : FTable(table), FEnd(end) {}
  ~TTdbLockScope() { (FTable.*FEnd)(); }
  TTdbLockScope(const TTdbLockScope&) = delete;
  TTdbLockScope& operator=(const TTdbLockScope&) = delete;

private:
  Table& FTable;
  TEnd FEnd;
};

}  // namespace lyravox
