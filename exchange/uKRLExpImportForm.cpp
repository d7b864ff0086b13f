// The form data of the export/import dialog.
namespace kr {

// The extern declaration gives this namespace-scope const pointer external linkage, which a const
// at namespace scope would otherwise lack.
extern const char* const kExpImportFormData;

// The item order DBF, CSV has to match the FileType values, and every handler named here must be
// one the dialog's constructor publishes under that name. The label caption is only a placeholder,
// because the setup handler replaces it with the stored file name.
const char* const kExpImportFormData = R"(
object frmExpImport: TfrmExpImport
  Caption = 'Export / Import'
  Left = 496
  Bottom = 621
  Width = 565
  Height = 163
  ClientWidth = 557
  ClientHeight = 133
  OnSetupShow = frmExpImportOnSetupShow
  OnResize = frmExpImportOnResize
  OnDestroy = frmExpImportOnDestroy
  object rgrbTyp: TRadioGroup
    Left = 10
    Bottom = 30
    Width = 71
    TabOrder = 0
    Caption = 'Typ:'
    Items = ('DBF' 'CSV')
    Color = $8000001A
    OnClick = rgrbTypOnClick
  end
  object btnOkCancel: tOKCancelButton
    Left = 337
    Bottom = 10
    Width = 311
    Height = 30
    Align = 14
    TabOrder = 1
    ShowHelpButton = False
    OnOKClick = btnOkCancelOnOKClick
  end
  object dlgSave: TSaveDialog
  end
  object lblFilename: TLabel
    Left = 110
    Bottom = 50
    Width = 411
    Caption = 'lblFilename'
    Color = $8000001A
  end
  object lblTxtFilename: TLabel
    Left = 90
    Bottom = 80
    Width = 81
    Caption = 'Filename:'
    Color = $8000001A
  end
  object btnSaveDialog: TBitBtn
    Left = 180
    Bottom = 80
    Width = 31
    Height = 30
    TabOrder = 2
    Glyph = 'Folder'
    OnClick = btnSaveDialogOnClick
  end
end
)";

} // namespace kr
