#pragma once

// Form data: the text resource that declares a form (its component tree, the
// property values and the names of the handlers that serve its events). The
// program registers the text at start (RegisterFormData), before any form is
// created; CreateComponent<TfrmX>(owner) or Application->CreateForm then builds
// the form from the text registered for its class name.
//
// Format, one item per line; "//" starts a comment line:
//
//   object frmSample: TfrmSample          the form: its name and class
//     Caption = 'Sample'                  a text: single quotes, '' for a quote;
//                                         written in UTF-8, kept as code page 850
//     Left = 10                           a number: decimal, or hex as $1A or 0x1A
//     Bottom = 20                         place of the lower left corner, from the
//     ClientWidth = 300                   parent's lower left corner (a form's: of
//     ClientHeight = 200                  the screen); ClientWidth/Height: the form's
//                                         client area, Width/Height: outer size
//     Menu = mnuMain                      a name: another component of the form,
//                                         set once every component exists
//     OnResize = frmSampleOnResize        an event: the form's published handler
//     object lbItems: TListBox            a component, owned by the form; nested in
//       Left = 10                         the form or a group box it is placed there,
//       Bottom = 10                       nested in a menu or menu entry it is an
//       Width = 100                       entry of that menu
//       Height = 150
//       Align = 12                        0, 6, 11, 12 or 14 (see TAlign)
//       TabOrder = 0
//       Sorted = True                     True or False
//       Items = ('one' 'two')             a list of texts
//       Hint = 'The list'                 the tool tip
//       OnItemFocus = lbItemsOnItemFocus
//     end
//     object mnuMain: TMainMenu
//       object mnuFile: TMenuItem
//         Caption = '~File'               "~" marks the mnemonic letter
//         object miFiExit: TMenuItem
//           Caption = '~Exit'
//           ShortCut = $0923              the 16-bit key word (KeyCodes.h): Alt+F4
//           Command = cmClose             a library command (TMenuCommand)
//         end
//       end
//     end
//   end
//
// Properties come before the nested objects of their object. Every class named
// must be registered (RegisterClasses); every component whose name is a published
// field of the form fills that field, and every published field must be filled.
// Faults (syntax, unknown class, property or handler, a handler whose arguments do
// not fit the event) raise EFormDataError naming the form, the line and the item.
//
// Properties by class (besides Name):
//   every control   Left Bottom Width Height Align TabOrder Hint Enabled Visible
//                   Color PenColor (0x00RRGGBB; top bit set: system colour) Font
//   form            Caption ClientWidth ClientHeight Menu; OnCreate OnDestroy
//                   OnResize OnSetupShow OnCloseQuery
//   TLabel          Caption
//   TEdit           Text Unreadable MaxLength; OnExit OnKeyPress OnScan OnChange
//   TMemo           Lines MaxLength; OnExit
//   TListBox        Items Sorted ItemHeight; OnItemFocus
//   TGroupBox       Caption
//   TBitBtn         Caption Kind (bkOK, bkCustom) ModalResult Default Glyph
//                   ('Ok', 'Cancel', 'Folder'); OnClick
//   TRadioGroup     Caption Items ItemIndex; OnClick
//   tOKCancelButton ShowHelpButton; OnOKClick
//   TOutline        Lines; OnItemFocus
//   TStringGrid     ColCount RowCount Options ScrollBars (ssNone ... ssBoth)
//   TMainMenu       (entries only)
//   TMenuItem       Caption ShortCut Checked Enabled Hint Command; OnClick
//   TOpenDialog, TSaveDialog   Title Filter FileName

#include <string>

namespace kr {

class TForm;

// Keeps the text for the class that its first line names; a later text for the
// same class replaces it. Raises EFormDataError when the first line is no
// "object Name: Class".
void RegisterFormData(const std::string& text);
bool HasFormData(const std::string& className);
// Builds the form's components from the text registered for its class.
void LoadFormData(TForm& form);

} // namespace kr
