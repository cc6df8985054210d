/*
 * Describes the main window as constant tables and hands them out as spans over static storage, so
 * callers copy nothing and the views stay valid. The tables refer to one another by control name,
 * so a renamed control must be renamed in each table that lists it. Row order matters too:
 * TForm1::CreateControls walks the layout from the top and looks each parent up as it goes, so a
 * group box stands before its children. TForm1::SizeLabels then combines the layout with
 * LabelAutoSizes and the value fields, and TForm1::ApplyTabOrder follows the focus list.
 */
#include "viewer/FormLayout.h"

#include <string_view>

namespace viewer {

namespace {

using enum TControlKind;
constexpr auto R = forms::TAlignment::taRightJustify;
// Button4's row spells this default out only because the members are filled by position: the false
// for Enabled can't be given without a value for Alignment before it.
constexpr auto L = forms::TAlignment::taLeftJustify;

// Name, kind, parent, left, top, width, height, caption[, alignment[, enabled]]
const TControlDef kLayout[] = {
    {"PaintBox1", PaintBox, "", 0, 0, 241, 241, ""},
    {"Image1", Image, "", 248, 48, 641, 481, ""},
    {"Button1", Button, "", 248, 8, 75, 25, "Load Palette"},
    {"GroupBox1", GroupBox, "", 8, 408, 209, 137, "Cell Info"},
    {"Label1", Label, "GroupBox1", 8, 16, 31, 13, "Width:"},
    {"Label2", Label, "GroupBox1", 8, 32, 34, 13, "Height:"},
    {"Label3", Label, "GroupBox1", 8, 48, 63, 13, "Compression:"},
    {"Label4", Label, "GroupBox1", 8, 64, 66, 13, "Transp. Color:"},
    {"lbl_cl_Width", Label, "GroupBox1", 80, 16, 22, 13, "0", R},
    {"lbl_cl_Height", Label, "GroupBox1", 80, 32, 22, 13, "0", R},
    {"lbl_cl_Compress", Label, "GroupBox1", 80, 48, 22, 13, "0", R},
    {"lbl_cl_Transp", Label, "GroupBox1", 80, 64, 22, 13, "0", R},
    {"Label5", Label, "GroupBox1", 8, 80, 34, 13, "X-Shift:"},
    {"Label6", Label, "GroupBox1", 8, 96, 34, 13, "Y-Shift:"},
    {"lbl_cl_XShift", Label, "GroupBox1", 80, 80, 22, 13, "0", R},
    {"lbl_cl_YShift", Label, "GroupBox1", 80, 96, 22, 13, "0", R},
    {"Label16", Label, "GroupBox1", 8, 112, 28, 13, "Links:"},
    {"Label17", Label, "GroupBox1", 80, 112, 22, 13, "0", R},
    {"GroupBox2", GroupBox, "", 8, 248, 209, 73, "Picture Info"},
    {"Label9", Label, "GroupBox2", 8, 16, 32, 13, "Loops:"},
    {"Label10", Label, "GroupBox2", 8, 32, 54, 13, "Max Width:"},
    {"Label11", Label, "GroupBox2", 8, 48, 57, 13, "Max Height:"},
    {"lbl_pi_Loops", Label, "GroupBox2", 80, 16, 22, 13, "0", R},
    {"lbl_pi_MaxWidth", Label, "GroupBox2", 80, 32, 22, 13, "0", R},
    {"lbl_pi_MaxHeight", Label, "GroupBox2", 80, 48, 22, 13, "0", R},
    {"lbl_pi_curloop", Label, "GroupBox2", 144, 16, 25, 13, "0", L},
    {"sbrLoops", ScrollBar, "GroupBox2", 112, 16, 25, 13, ""},
    {"Button3", Button, "", 336, 8, 75, 25, "Load Picture"},
    {"chk_AsStandalone", CheckBox, "", 512, 16, 113, 17, "As Standalone File"},
    {"GroupBox3", GroupBox, "", 8, 328, 209, 73, "Loop Info"},
    {"Label7", Label, "GroupBox3", 8, 16, 25, 13, "Cells:"},
    {"lbl_li_base", Label, "GroupBox3", 80, 32, 22, 13, "0", R},
    {"lbl_li_mirror", Label, "GroupBox3", 88, 48, 14, 13, "0", R},
    {"lbl_li_Cells", Label, "GroupBox3", 80, 16, 22, 13, "0", R},
    {"Label14", Label, "GroupBox3", 8, 32, 65, 13, "Base Loop:"},
    {"Label15", Label, "GroupBox3", 8, 48, 49, 13, "Mirrored:"},
    {"lbl_li_curcell", Label, "GroupBox3", 144, 16, 25, 13, "0", L},
    {"sbrCells", ScrollBar, "GroupBox3", 112, 16, 25, 13, ""},
    {"Button2", Button, "", 424, 8, 75, 25, "Load View"},
    {"Button4", Button, "", 648, 8, 57, 25, "Next >>>", L, false},
};

// The second text is only measured for its width, never shown. A signed field lists "-32768", not
// "32767", because the minus sign makes it longer. Each name must belong to a Label row of
// kLayout, or the lookup in SizeLabels throws.
const TValueField kValueFields[] = {
    {"lbl_cl_Width", "65535"},
    {"lbl_cl_Height", "65535"},
    {"lbl_cl_Compress", "255"},
    {"lbl_cl_Transp", "255"},
    {"lbl_cl_XShift", "-32768"},
    {"lbl_cl_YShift", "-32768"},
    {"Label17", "0"},
    {"lbl_pi_Loops", "255"},
    {"lbl_pi_MaxWidth", "65535"},
    {"lbl_pi_MaxHeight", "65535"},
    {"lbl_pi_curloop", "255"},
    {"lbl_li_base", "255"},
    {"lbl_li_mirror", "255"},
    {"lbl_li_Cells", "65535"},
    {"lbl_li_curcell", "65535"},
};

// Captions whose automatic sizing the form turns off.
const char* const kFixedCaptions[] = {"Label14", "Label15"};

// ApplyTabOrder uses each name without checking that it was found, so each must exist in kLayout.
// A control left out of this list gets no tab stop.
const char* const kTabOrder[] = {"Button1",          "sbrLoops", "Button3", "sbrCells",
                                 "chk_AsStandalone", "Button2",  "Button4"};

} // namespace

std::span<const TControlDef> MainFormLayout() {
    return kLayout;
}

std::span<const TValueField> MainFormValueFields() {
    return kValueFields;
}

bool LabelAutoSizes(const TControlDef& def) {
    // Other kinds give false, so SizeLabels can pass every row of the layout without filtering it
    // first.
    if (def.Kind != TControlKind::Label) return false;
    // The string_view makes this a comparison of characters; two plain const char* would compare
    // addresses.
    for (const TValueField& field : kValueFields)
        if (std::string_view(field.Name) == def.Name) return false;
    for (const char* name : kFixedCaptions)
        if (std::string_view(name) == def.Name) return false;
    // "Label7" is in neither table and gets here; "lbl_cl_Width" stops in the first loop and
    // "Label14" in the second.
    return true;
}

std::span<const char* const> MainFormTabOrder() {
    return kTabOrder;
}

} // namespace viewer
