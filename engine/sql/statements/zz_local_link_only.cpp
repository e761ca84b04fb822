// LOCAL ONLY, never committed: lets the skeleton link until the write commands arrive.
#include "sql/statements/command.h"
#include "sql/statements/not_built.h"
namespace lyravox {
void TTdbWriteCommand::GetTouchedRelations(TTdbTouchedRelations&) const { TdbNotBuiltYet(); }
}
