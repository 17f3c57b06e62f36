#pragma once
// Dialog 1001, "Merge Options": its caption, font, size and controls, with
// positions in dialog units (x, y, width, height). A dialog unit is a quarter
// of the dialog font's average character width horizontally and an eighth of
// its character height vertically.

#include <string_view>

namespace tessel {

enum class DialogControlKind { Static, ReadOnlyEdit, GroupBox, CheckBox, PushButton };

struct DialogControl {
  int id;  // -1 for the controls that have none
  DialogControlKind kind;
  std::string_view text;
  int x, y, width, height;
  int taskSlot;  // check boxes: the TaskFlags slot they are bound to; else -1
};

// The check box that is bound to no slot: TaskFlags::preview.
constexpr int kPreviewSlot = -2;

constexpr int kMergeDialogId = 1001;
constexpr std::string_view kMergeDialogCaption = "Merge Options";
constexpr std::string_view kMergeDialogFont = "MS Sans Serif";
constexpr int kMergeDialogFontPoints = 8;
constexpr int kMergeDialogWidth = 233;
// 16 units taller than the practice system's dialog, for the Verify box
// below Run Fix 2.
constexpr int kMergeDialogHeight = 210;

constexpr int kFromPracticeControl = 105;
constexpr int kIntoPracticeControl = 106;
constexpr int kOkControl = 1;
constexpr int kCancelControl = 2;
constexpr int kPreviewControl = 110;

inline constexpr DialogControl kMergeDialogControls[] = {
    {-1, DialogControlKind::Static, "Merge FROM :", 6, 6, 52, 12, -1},
    {kFromPracticeControl, DialogControlKind::ReadOnlyEdit, "", 6, 16, 220, 12, -1},
    {-1, DialogControlKind::Static, "Merge INTO :", 6, 35, 49, 12, -1},
    {kIntoPracticeControl, DialogControlKind::ReadOnlyEdit, "", 6, 45, 220, 12, -1},
    {-1, DialogControlKind::GroupBox, "Tasks to Perform", 6, 61, 146, 142, -1},
    {101, DialogControlKind::CheckBox, "TIER 1", 12, 78, 79, 10, 0},
    {102, DialogControlKind::CheckBox, "TIER 2", 12, 94, 102, 10, 1},
    {103, DialogControlKind::CheckBox, "TIER 3", 12, 110, 102, 10, 2},
    {104, DialogControlKind::CheckBox, "Report Info", 12, 127, 102, 10, 3},
    {107, DialogControlKind::CheckBox, "Check For Duplicates", 12, 142, 102, 10, 4},
    {108, DialogControlKind::CheckBox, "Run Fix", 12, 158, 102, 10, 5},
    {109, DialogControlKind::CheckBox, "Run Fix 2", 12, 173, 102, 10, 6},
    {111, DialogControlKind::CheckBox, "Verify Merge", 12, 189, 102, 10, 7},
    {kOkControl, DialogControlKind::PushButton, "&OK", 169, 75, 46, 14, -1},
    {kCancelControl, DialogControlKind::PushButton, "&Cancel", 169, 94, 46, 14, -1},
    // Beyond the practice system's dialog: the chosen tasks against a
    // scratch copy of INTO.
    {kPreviewControl, DialogControlKind::CheckBox, "&Preview only", 160, 173, 66, 10, kPreviewSlot},
};

}  // namespace tessel
