#pragma once

// The container worker (container/container_worker.cpp) in a process of its own.

#include <string>
#include <vector>

#include "engine/worker_process.h"

namespace lyravox {

class ContainerWorker : public WorkerProcess {
public:
  explicit ContainerWorker(std::vector<std::string> args) : WorkerProcess(std::move(args), CONTAINER_WORKER) {}
};

}  // namespace lyravox
