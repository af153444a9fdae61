#include "shell64/ptvshell64/host/MenuModel.h"

namespace ptvhost {

bool TMenuModel::Insert(uint32_t position, const Item& item) {
  // Past the end means at the end, as a shell menu takes it.
  items_.insert(qMin(qsizetype(position), items_.size()), item);
  return true;
}

bool TMenuModel::InsertSeparator(uint32_t position) { return Insert(position, Item{true, false, 0}); }

bool TMenuModel::InsertOwnerDrawnItem(uint32_t position, uint32_t commandId) {
  return Insert(position, Item{false, true, commandId});
}

bool TMenuModel::HasCommand(uint32_t commandId) const {
  for (const Item& i : items_)
    if (!i.separator && i.commandId == commandId) return true;
  return false;
}

}  // namespace ptvhost
