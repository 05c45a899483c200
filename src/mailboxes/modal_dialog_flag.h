#pragma once
// The modal-dialog flag: raised while any modal dialog of the mailboxes is
// open (selection, password, logon, configuration, About), so automatic
// polling does not start a query under it. Dialogs nest, so it counts; each
// dialog holds a ModalDialogGuard for as long as it is open.

namespace velmar {

class ModalDialogFlag {
 public:
  static bool raised() { return depth() > 0; }

 private:
  friend class ModalDialogGuard;
  static int& depth() {
    static int value = 0;
    return value;
  }
};

class ModalDialogGuard {
 public:
  ModalDialogGuard() { ++ModalDialogFlag::depth(); }
  ~ModalDialogGuard() { --ModalDialogFlag::depth(); }
  ModalDialogGuard(const ModalDialogGuard&) = delete;
  ModalDialogGuard& operator=(const ModalDialogGuard&) = delete;
};

}  // namespace velmar
