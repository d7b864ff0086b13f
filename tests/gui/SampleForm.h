/*
 * Declares one sample form twice: as form-data text that names each component, its properties and
 * its handlers, and as a TForm subclass with a pointer field and a handler method to match. The
 * constructor publishes each field and handler under the name the form data uses for it.
 * RegisterSampleForm registers every component class the text names, then the text itself. Every
 * handler but btnFailOnClick appends an entry to calls, so a test can read back which handlers
 * ran, in what order and with which sender. mnuFile and miSep appear only in the form data and get
 * no field.
 */
#pragma once

// A small form declared as form data, the way the program's windows are: the
// example for every form of the program.

#include "platform/gui/Buttons.h"
#include "platform/gui/ClassRegistry.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Form.h"
#include "platform/gui/FormData.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/Memo.h"
#include "platform/gui/Menus.h"
#include "platform/gui/RadioGroup.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kr::test {

// Nested object ... end blocks put a component inside the one around it, so edName, both buttons
// and mmText sit in gbBox, and the menu items sit in mnuFile. Two handlers serve two components
// each: edNameOnExit serves edName and mmText, and btnNewOnClick serves btnNew and miNew.
inline const char* const kSampleFormData = R"(
object frmSample: TfrmSample
  Caption = 'Sample – Übung'
  Left = 100
  Bottom = 100
  Width = 408
  Height = 353
  ClientWidth = 400
  ClientHeight = 300
  Menu = mnuMain
  OnCreate = frmSampleOnCreate
  OnResize = frmSampleOnResize
  object lbItems: TListBox
    Left = 10
    Bottom = 10
    Width = 100
    Height = 150
    Align = 12
    TabOrder = 1
    Sorted = True
    Hint = 'The list'
    OnItemFocus = lbItemsOnItemFocus
  end
  object rgType: TRadioGroup
    Left = 10
    Bottom = 170
    Width = 100
    Caption = 'Typ:'
    Items = ('DBF' 'CSV')
  end
  object gbBox: TGroupBox
    Left = 120
    Bottom = 10
    Width = 270
    Height = 280
    Align = 6
    TabOrder = 0
    Caption = '~Box'
    object edName: TEdit
      Left = 10
      Bottom = 240
      Width = 250
      Height = 22
      Align = 11
      TabOrder = 0
      OnExit = edNameOnExit
    end
    object btnNew: TBitBtn
      Left = 10
      Bottom = 10
      Width = 80
      Align = 12
      TabOrder = 2
      Caption = '~New...'
      OnClick = btnNewOnClick
    end
    object btnFail: TBitBtn
      Left = 180
      Bottom = 10
      Width = 80
      Align = 14
      TabOrder = 3
      Caption = 'Fail'
      OnClick = btnFailOnClick
    end
    object mmText: TMemo
      Left = 10
      Bottom = 50
      Width = 250
      Height = 180
      Align = 6
      TabOrder = 1
      MaxLength = 10
      OnExit = edNameOnExit
    end
  end
  object mnuMain: TMainMenu
    object mnuFile: TMenuItem
      Caption = '~File'
      object miNew: TMenuItem
        Caption = '~New...'
        OnClick = btnNewOnClick
      end
      object miSep: TMenuItem
        Caption = '-'
      end
      object miExit: TMenuItem
        Caption = '~Exit'
        ShortCut = $0923
        Command = cmClose
      end
    end
  end
end
)";

class TfrmSample : public TForm {
public:
    // Matches the type named after the colon of the top object, frmSample: TfrmSample.
    static constexpr const char* kClassName = "TfrmSample";

    // These start as null, and the constructor publishes each one under its form-data name.
    TListBox* lbItems = nullptr;
    TRadioGroup* rgType = nullptr;
    TGroupBox* gbBox = nullptr;
    TEdit* edName = nullptr;
    TBitBtn* btnNew = nullptr;
    TBitBtn* btnFail = nullptr;
    TMemo* mmText = nullptr;
    TMainMenu* mnuMain = nullptr;
    TMenuItem* miNew = nullptr;
    TMenuItem* miExit = nullptr;

    // Entries take the form kind:detail, for example new:miNew.
    std::vector<std::string> calls;  // handlers run, in order

    explicit TfrmSample(TComponent* owner) : TForm(owner) {
        Publish("lbItems", lbItems);
        Publish("rgType", rgType);
        Publish("gbBox", gbBox);
        Publish("edName", edName);
        Publish("btnNew", btnNew);
        Publish("btnFail", btnFail);
        Publish("mmText", mmText);
        Publish("mnuMain", mnuMain);
        Publish("miNew", miNew);
        Publish("miExit", miExit);
        Publish("frmSampleOnCreate", &TfrmSample::frmSampleOnCreate);
        Publish("frmSampleOnResize", &TfrmSample::frmSampleOnResize);
        Publish("lbItemsOnItemFocus", &TfrmSample::lbItemsOnItemFocus);
        Publish("edNameOnExit", &TfrmSample::edNameOnExit);
        Publish("btnNewOnClick", &TfrmSample::btnNewOnClick);
        Publish("btnFailOnClick", &TfrmSample::btnFailOnClick);
    }

    // std::to_string of the bool gives 1 or 0, so the entry reads create:1 when lbItems is already
    // set as the handler runs, and create:0 otherwise.
    void frmSampleOnCreate(TComponent*) { calls.push_back("create:" + std::to_string(lbItems != nullptr)); }
    void frmSampleOnResize(TComponent*) { calls.push_back("resize"); }
    // Records both the index handed in and the list's own ItemIndex at that moment, for example
    // focus:2:2 when both are 2, so a test can compare them.
    void lbItemsOnItemFocus(TComponent*, std::int32_t index) {
        calls.push_back("focus:" + std::to_string(index) + ":" + std::to_string(lbItems->ItemIndex()));
    }
    // The sender's name tells edName from mmText, for example exit:mmText.
    void edNameOnExit(TComponent* sender) { calls.push_back("exit:" + sender->Name()); }
    void btnNewOnClick(TComponent* sender) { calls.push_back("new:" + sender->Name()); }
    // Records nothing and lets a std::runtime_error with the message Disk full leave the handler.
    void btnFailOnClick(TComponent*) { throw std::runtime_error("Disk full"); }
};

// Registers the form class and every component class used in the form data, then the form data
// itself.
inline void RegisterSampleForm() {
    RegisterClasses<TfrmSample, TListBox, TRadioGroup, TGroupBox, TEdit, TBitBtn, TMemo, TMainMenu, TMenuItem>();
    RegisterFormData(kSampleFormData);
}

} // namespace kr::test
