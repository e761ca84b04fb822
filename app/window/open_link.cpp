#include "app/window/open_link.h"

#include "platform/os/shell_open.h"

namespace lyravox {

void OpenLink(const QString& target) {
  TdwShellOpen(target.toStdString());
}

}  // namespace lyravox
