#pragma once
// The host's menu as a list of items, filled by position the way a shell
// menu is.
#include "shell64/ptvshell64/ShellInterfaces.h"

#include <QList>

namespace ptvhost {

class TMenuModel final : public ptvcom::IMenu {
 public:
  struct Item {
    bool separator = false;
    bool ownerDrawn = false;
    uint32_t commandId = 0;
  };

  bool InsertSeparator(uint32_t position) override;
  bool InsertOwnerDrawnItem(uint32_t position, uint32_t commandId) override;

  const QList<Item>& Items() const { return items_; }
  // Whether an item with this command id is there.
  bool HasCommand(uint32_t commandId) const;

 private:
  bool Insert(uint32_t position, const Item& item);
  QList<Item> items_;
};

}  // namespace ptvhost
