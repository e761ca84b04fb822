/*
 * Switches a node's browse mode and records visited rows in a lazily allocated bit array indexed
 * by row number.
 */
#include "sql/plan/query_exec_node.h"

namespace lyravox {

void TTdbQueryExecNode::SetBrowseMode(TTdbQueryBrowseMode mode) {
  FBrowseMode = mode;
  if (mode == TTdbQueryBrowseMode::qbmLog) {
    if (FVisitedRows) FVisitedRows->Clear();
    FRowNo = 0;
  }
}

void TTdbQueryExecNode::MarkVisited() {
  if (!FVisitedRows) FVisitedRows = std::make_unique<TTdbBitArray>();
  FVisitedRows->Set(FRowNo);
}

}  // namespace lyravox
