#include "GuiTestSupport.h"
#include "SampleForm.h"

#include "platform/gui/FormWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

namespace {

QRect Geometry(const TControl* c) { return c->Widget()->geometry(); }

class FormDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSampleForm();
        form.reset(CreateComponent<TfrmSample>(nullptr));
    }
    TOwnedPtr<TfrmSample> form;
};

} // namespace

TEST_F(FormDataTest, BuildsTheTreeWithFieldsTextsAndPlaces) {
    TfrmSample& f = *form;
    EXPECT_EQ(f.calls, std::vector<std::string>{"create:1"});  // fields filled before OnCreate
    EXPECT_EQ(f.Name(), "frmSample");
    EXPECT_EQ(f.Window()->windowTitle(), QString::fromUtf8("Sample ? Übung"));  // "–" is not in code page 850
    EXPECT_EQ(f.ClientWidth(), 400);
    EXPECT_EQ(f.ClientHeight(), 300);
    EXPECT_EQ(f.Width(), 408);
    EXPECT_EQ(f.Height(), 353);

    // Lower left corner from the parent's lower left corner: top = parent height - Bottom - Height.
    EXPECT_EQ(Geometry(f.lbItems), QRect(10, 140, 100, 150));
    EXPECT_EQ(Geometry(f.rgType), QRect(10, 30, 100, 100));  // the radio group's default height
    EXPECT_EQ(Geometry(f.gbBox), QRect(120, 10, 270, 280));
    EXPECT_EQ(Geometry(f.edName), QRect(10, 18, 250, 22));
    EXPECT_EQ(Geometry(f.btnNew), QRect(10, 240, 80, 30));  // the button's default height
    EXPECT_EQ(Geometry(f.mmText), QRect(10, 50, 250, 180));
    EXPECT_EQ(f.edName->Widget()->parentWidget(), f.gbBox->Widget());

    EXPECT_EQ(f.lbItems->Widget()->toolTip(), "The list");
    EXPECT_EQ(static_cast<QGroupBox*>(f.gbBox->Widget())->title(), "&Box");
    EXPECT_EQ(static_cast<QPushButton*>(f.btnNew->Widget())->text(), "&New...");
    EXPECT_EQ(f.edName->MaxLength(), 255);
    ASSERT_EQ(f.rgType->Items().Count(), 2);
    EXPECT_EQ(f.rgType->Items()[1], "CSV");

    // The menu bar above the client area, the entries with their captions and key words.
    ASSERT_NE(f.Window()->MenuBar(), nullptr);
    EXPECT_EQ(f.Window()->Client()->y(), f.Window()->MenuHeight());
    EXPECT_EQ(f.mnuMain->Items(0)->Caption(), "~File");
    EXPECT_EQ(f.miExit->ShortCut(), 0x923);
    EXPECT_EQ(f.miExit->Command(), cmClose);
    EXPECT_TRUE(f.mnuMain->Items(0)->Items(1)->Action()->isSeparator());

    // Tab order follows TabOrder inside each parent: the group box's controls, then the list.
    EXPECT_EQ(f.edName->Widget()->nextInFocusChain(), f.mmText->Widget());
}

TEST_F(FormDataTest, ResizingAppliesEachAlignRule) {
    TfrmSample& f = *form;
    f.Show();
    f.calls.clear();
    f.Window()->resize(500, 400 + f.Window()->MenuHeight());  // as the user drags the frame
    QApplication::processEvents();

    EXPECT_EQ(f.ClientWidth(), 500);
    EXPECT_EQ(f.ClientHeight(), 400);
    EXPECT_EQ(f.Width(), 508);
    EXPECT_EQ(Geometry(f.rgType), QRect(10, 130, 100, 100));    // 0: same place from the lower left
    EXPECT_EQ(Geometry(f.lbItems), QRect(10, 240, 100, 150));   // 12: left and bottom distances
    EXPECT_EQ(Geometry(f.gbBox), QRect(120, 10, 370, 380));     // 6: all four distances
    EXPECT_EQ(Geometry(f.edName), QRect(10, 18, 250, 22));    // 11: left and top
    EXPECT_EQ(Geometry(f.btnNew), QRect(10, 340, 80, 30));      // 12 inside the grown group
    EXPECT_EQ(Geometry(f.btnFail), QRect(280, 340, 80, 30));    // 14: right and bottom
    EXPECT_EQ(Geometry(f.mmText), QRect(10, 50, 350, 280));     // 6
    EXPECT_EQ(f.calls, std::vector<std::string>{"resize"});

    // Back to the first size: everything where it started.
    f.SetClientSize(400, 300);
    EXPECT_EQ(Geometry(f.gbBox), QRect(120, 10, 270, 280));
    EXPECT_EQ(Geometry(f.btnFail), QRect(180, 240, 80, 30));
    EXPECT_EQ(Geometry(f.lbItems), QRect(10, 140, 100, 150));
}

TEST(FormData, FaultsAreClearErrorsAtLoad) {
    RegisterSampleForm();
    struct Case {
        std::string from, to, message;
    };
    const Case cases[] = {
        {"OnItemFocus = lbItemsOnItemFocus", "OnItemFocus = lbItemsOnItemFocs",
         "line 22, lbItems.OnItemFocus: the form has no published handler lbItemsOnItemFocs"},
        {"OnItemFocus = lbItemsOnItemFocus", "OnItemFocus = btnNewOnClick",
         "lbItems.OnItemFocus: the handler's arguments do not fit OnItemFocus"},
        {"OnItemFocus = lbItemsOnItemFocus", "OnSelect = lbItemsOnItemFocus", "lbItems.OnSelect: no such event"},
        {"Sorted = True", "Sortd = True", "lbItems.Sortd: no such property"},
        {"Sorted = True", "Sorted = 'yes'", "lbItems.Sorted: expects True or False"},
        {"Align = 12", "Align = 3", "Align 3 is not supported"},
        {"object rgType: TRadioGroup", "object rgType: TRadioGrup", "rgType: class TRadioGrup is not registered"},
        {"object rgType: TRadioGroup", "object rgType: TListBox", "the published field rgType cannot hold a TListBox"},
        {"object rgType: TRadioGroup", "object rgTyp: TRadioGroup", "no component for the published field rgType"},
        {"Caption = '~Box'", "Caption = '~Box", "line 39: a text is not closed with '"},
        {"ShortCut = $0923", "ShortCut = $09G3", "not a value: $09G3"},
        {"Command = cmClose", "Command = cmQuit", "unknown command cmQuit"},
    };
    for (const auto& c : cases) {
        std::string text = kSampleFormData;
        const auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        RegisterFormData(text);
        try {
            TOwnedPtr<TfrmSample> f(CreateComponent<TfrmSample>(nullptr));
            ADD_FAILURE() << "loaded despite: " << c.to;
        } catch (const EFormDataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    RegisterFormData(kSampleFormData);
}

TEST(FormData, BlankTextIsRefusedAtRegistration) {
    for (const char* text : {"", "  \n\n", "// only a comment\n"})
        EXPECT_THROW(RegisterFormData(text), EFormDataError) << '"' << text << '"';
}

TEST_F(FormDataTest, HandlersBoundByNameRunFromRealInput) {
    TfrmSample& f = *form;
    ShowActive(f.Window());
    f.calls.clear();

    f.edName->SetFocus();
    QTest::mouseClick(f.btnNew->Widget(), Qt::LeftButton);  // the focus leaves the edit first
    f.miNew->Action()->trigger();                           // the menu entry shares the handler
    EXPECT_EQ(f.calls, (std::vector<std::string>{"exit:edName", "new:btnNew", "new:miNew"}));

    // A check mark is the program's to set: choosing the entry leaves it to the handler.
    f.miNew->SetChecked(false);
    f.miNew->OnClick = [&](TComponent*) { f.miNew->SetChecked(!f.miNew->Checked()); };
    f.miNew->Action()->trigger();
    EXPECT_TRUE(f.miNew->Checked());
    EXPECT_TRUE(f.miNew->Action()->isChecked());

    // Alt+F4 is the close command of File > Exit.
    QTest::keyClick(f.Window(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(f.Window()->isVisible());
}
