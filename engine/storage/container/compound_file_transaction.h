#pragma once

#include "storage/container/compound_file.h"
#include "storage/container/compound_file_impl.h"

namespace lyravox {

// A transaction of this object's client for the length of one call. A container busy
// with another process leaves LastError 32.
class TdwCompoundFileIntf::Transaction {
public:
  Transaction(TdwCompoundFileIntf& owner, bool write) : FOwner(owner), FWrite(write) {
    if (write) owner.RequireWritable();
    TdwCompoundFileImpl& impl = owner.Impl();
    FActive = write ? impl.BeginWrite(owner.FClientHdl) : impl.BeginRead(owner.FClientHdl);
    if (!FActive) owner.FLastError = kTdwErrorSharingViolation;
  }
  ~Transaction() {
    if (!FActive) return;
    if (FWrite)
      FOwner.Impl().EndWrite(FOwner.FClientHdl);
    else
      FOwner.Impl().EndRead(FOwner.FClientHdl);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  explicit operator bool() const { return FActive; }

private:
  TdwCompoundFileIntf& FOwner;
  bool FWrite;
  bool FActive;
};

}  // namespace lyravox
