#pragma once
// The merge context for a command that works on INTO outside a merge run
// (--undo, --restore-backup): both practices of the application, the
// settings of the working folder read, no chart site written on reading.

#include <memory>

#include "app/application.h"
#include "context/merge_context.h"

namespace tessel {

class ToolContext {
 public:
  ToolContext(Application& app, Operator& op);
  MergeContext& ctx() { return *ctx_; }

 private:
  MergeContextParts parts_;
  std::unique_ptr<MergeContext> ctx_;
};

}  // namespace tessel
