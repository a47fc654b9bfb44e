#pragma once

#include "net/transfer.h"

namespace lorevane::testing {

// The transfer limits a test sets for its own requests; the ones before come back when it ends.
class ScopedTransferLimits {
  public:
    explicit ScopedTransferLimits(const net::TransferLimits& limits)
        : before_(net::transfer_limits()) {
        net::set_transfer_limits(limits);
    }
    ~ScopedTransferLimits() { net::set_transfer_limits(before_); }
    ScopedTransferLimits(const ScopedTransferLimits&) = delete;
    ScopedTransferLimits& operator=(const ScopedTransferLimits&) = delete;

  private:
    net::TransferLimits before_;
};

}  // namespace lorevane::testing
