// The window's binding to its options: the options shown in the controls
// (model to widgets, when a store or the command line brought new values),
// and every change of a control taken into the options (widgets to model),
// so Options() always holds what the window shows.
#include "core/common/name_mask.h"
#include "core/settings/LogHead.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

QCheckBox* TfrmMain::OptionCheckBox(TOptionId id) const {
  switch (id) {
    case opKeepAspectRatio: return ckKeepAspectRatio;
    case opAdjustPortrait: return ckAdjustPortrait;
    case opCopyExif: return ckCopyExif;
    case opUseWatermark: return ckWatermark;
    case opInvertColors: return ckInvertColors;
    case opGrayscale: return ckGrayscale;
    case opSepia: return ckSepia;
    case opAddBorder: return ckAddBorder;
    case opAutoEnhance: return ckAutoEnhance;
    case opKeepFileDate: return ckKeepFileDate;
    default: return nullptr;
  }
}

QComboBox* TfrmMain::OptionList(TOptionId id) const {
  switch (id) {
    case opResUnit: return cbResUnit;
    case opFiltering: return cbFiltering;
    case opFormat: return cbFormat;
    case opResizeMode: return cbResizeMode;
    case opAction: return cbAction;
    default: return nullptr;
  }
}

QWidget* TfrmMain::OptionControl(TOptionId id) const {
  if (QCheckBox* box = OptionCheckBox(id)) return box;
  if (QComboBox* list = OptionList(id)) return list;
  switch (id) {
    case opWidth: return edWidth;
    case opHeight: return edHeight;
    case opQuality: return sedQuality;
    case opFilenameMask: return cbFilenameMask;
    case opPadColor: return clPadColor;
    case opProfile: return cbProfile;
    case opDestination: return cbFolder;
    case opWatermarkMode:
    case opWatermarkFile:
    case opWatermarkText:
    case opWatermarkFont:
    case opWatermarkBackground:
    case opWatermarkReduceFont:
    case opWatermarkAlpha:
    case opWatermarkOffsetX:
    case opWatermarkOffsetY:
    case opWatermarkPosition: return btWatermark;
    case opBorderColor:
    case opBorderTop:
    case opBorderLeft:
    case opBorderRight:
    case opBorderBottom: return btBorder;
    default: return nullptr;
  }
}

QString TfrmMain::OptionCaption(TOptionId id, int item) const {
  if (item >= 0) {
    if (QComboBox* list = OptionList(id)) return list->itemText(item);
    if (id == opDestination && item < 2 && cbFolder->count() > item) return cbFolder->itemText(item);
    return OptionCaptionInEnglish(id, item);
  }
  if (QCheckBox* box = OptionCheckBox(id)) return box->text();
  switch (id) {
    case opWidth:
    case opHeight:
    case opResUnit: return lbResolution->text();
    case opFiltering: return lbFiltering->text();
    case opFormat: return lbFormat->text();
    case opQuality: return lbQuality->text();
    case opFilenameMask: return lbFilename->text();
    case opResizeMode: return lbResizeMode->text();
    case opProfile: return lbProfile->text();
    case opAction: return lbAction->text();
    case opDestination: return lbDestination->text();
    default: return OptionCaptionInEnglish(id, item);
  }
}

void TfrmMain::TakeOption(TOptionId id) {
  if (QCheckBox* box = OptionCheckBox(id)) {
    // Straight into the field: grayscale and sepia exclude each other in
    // their handlers, which untick the other box themselves.
    switch (id) {
      case opGrayscale: options_.Grayscale = box->isChecked(); return;
      case opSepia: options_.Sepia = box->isChecked(); return;
      default: SetOption(options_, id, box->isChecked()); return;
    }
  }
  if (QComboBox* list = OptionList(id)) {
    const int index = list->currentIndex();
    if (index >= 0) SetOption(options_, id, index);
    return;
  }
  switch (id) {
    case opWidth: options_.Width = edWidth->text(); break;
    case opHeight: options_.Height = edHeight->text(); break;
    case opQuality: options_.Quality = sedQuality->value(); break;
    case opFilenameMask: options_.FilenameMask = cbFilenameMask->currentText(); break;
    case opPadColor: options_.PadColor = clPadColor->Color(); break;
    case opProfile: options_.Profile = cbProfile->currentText(); break;
    case opDestination: {
      const QString text = cbFolder->currentText();
      const int entry = FindEntry(cbFolder, text);
      options_.DestinationKind = entry == 0 ? dkSameFolder : entry == 1 ? dkDesktop : dkFolder;
      options_.Destination = entry == 0 || entry == 1 ? QString() : text;
      break;
    }
    default: break;
  }
}

void TfrmMain::TakeAllOptions() {
  for (const TOptionInfo& row : OptionTable()) TakeOption(row.Id);
}

void TfrmMain::ShowOption(const TBatchOptions& o, TOptionId id) {
  if (QCheckBox* box = OptionCheckBox(id)) {
    box->setChecked(GetOption(o, id).toBool());
    return;
  }
  if (QComboBox* list = OptionList(id)) {
    // A list set by the program runs no change handler of its own.
    const int index = GetOption(o, id).toInt();
    if (list->currentIndex() != index) list->setCurrentIndex(index);
    return;
  }
  switch (id) {
    case opWidth:
      if (edWidth->text() != o.Width) edWidth->setText(o.Width);
      break;
    case opHeight:
      if (edHeight->text() != o.Height) edHeight->setText(o.Height);
      break;
    case opQuality:
      sedQuality->setValue(o.Quality);
      break;
    case opFilenameMask:
      if (cbFilenameMask->currentText() != o.FilenameMask) {
        SetComboText(cbFilenameMask, o.FilenameMask);
        TakeOption(opFilenameMask);
        // A mask from a profile or the command line is shown as it came,
        // so the user sees what to mend; the characters a name cannot
        // hold are pointed out as when typed, and OK refuses them.
        // Once the window has settled, so the balloon finds the field where
        // it is.
        if (!IsAllowedMaskText(o.FilenameMask) && isVisible())
          QTimer::singleShot(0, this, [this] {
            if (!IsAllowedMaskText(cbFilenameMask->currentText())) RefuseMaskChars();
          });
      }
      break;
    case opPadColor:
      clPadColor->SetColor(o.PadColor);
      TakeOption(opPadColor);
      break;
    case opProfile:
      if (cbProfile->currentText() != o.Profile) {
        SetComboText(cbProfile, o.Profile);
        TakeOption(opProfile);
      }
      break;
    case opDestination: {
      const QSignalBlocker block(cbFolder);
      if (o.DestinationKind == dkSameFolder) cbFolder->setCurrentIndex(0);
      else if (o.DestinationKind == dkDesktop) cbFolder->setCurrentIndex(1);
      else SetComboText(cbFolder, o.Destination);
      cbFolder->setToolTip(cbFolder->currentText());
      TakeOption(opDestination);
      break;
    }
    default:
      // Watermark and border settings have no control of their own.
      SetOption(options_, id, GetOption(o, id));
      break;
  }
}

void TfrmMain::ShowOptions(const TBatchOptions& target, std::initializer_list<TOptionId> only) {
  // A copy: the controls' handlers write into options_ while they follow.
  const TBatchOptions o = target;
  if (only.size() > 0) {
    for (TOptionId id : only) ShowOption(o, id);
    return;
  }
  // No control shows these; the handlers that follow may look at them.
  options_.Watermark = o.Watermark;
  options_.Border = o.Border;
  for (const TOptionInfo& row : OptionTable())
    if (row.Id != opProfile) ShowOption(o, row.Id);
}

void TfrmMain::ConnectOptionSync() {
  // Connected before the handlers, so a handler already sees the option.
  for (const TOptionInfo& row : OptionTable()) {
    const TOptionId id = row.Id;
    if (QCheckBox* box = OptionCheckBox(id))
      connect(box, &QCheckBox::toggled, this, [this, id] { TakeOption(id); });
    else if (QComboBox* list = OptionList(id))
      connect(list, &QComboBox::currentIndexChanged, this, [this, id] { TakeOption(id); });
  }
  connect(edWidth, &QLineEdit::textChanged, this, [this] { TakeOption(opWidth); });
  connect(edHeight, &QLineEdit::textChanged, this, [this] { TakeOption(opHeight); });
  connect(sedQuality, &QSpinBox::valueChanged, this, [this] { TakeOption(opQuality); });
  // The edit fields of the editable boxes: their texts are also set with the
  // box's own signals blocked, and the field tells every change.
  connect(cbFilenameMask->lineEdit(), &QLineEdit::textChanged, this, [this] { TakeOption(opFilenameMask); });
  connect(cbFolder->lineEdit(), &QLineEdit::textChanged, this, [this] { TakeOption(opDestination); });
  connect(cbProfile->lineEdit(), &QLineEdit::textChanged, this, [this] { TakeOption(opProfile); });
  connect(clPadColor, &TColorSelector::Changed, this, [this] { TakeOption(opPadColor); });
}
