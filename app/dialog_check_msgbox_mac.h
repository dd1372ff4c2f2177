// The message box with a check box ("2000 Message Box"): a title, a bold main
// text, a smaller detail text beside an alert icon, one to three buttons and
// a check box whose state the caller reads from the request record
// CheckMsgboxModel afterwards. UI thread only.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"

#include <string>

class KytWindow;

class CheckMsgboxModel {
public:
    explicit CheckMsgboxModel(KytWindow* owner) : owner(owner) {}

    // buttons: 0 OK; 1 OK and Cancel; 2 Yes and No; 3 Yes, Cancel and No (4
    // and more: 0). icon: 1 note, 3 stop, any other caution. Any text may be
    // null: noLabel "No", yesLabel "Yes", detailText fullText, mainText title,
    // the rest empty. Answers 0 for OK or Yes (and when the box could not be
    // shown), 1 for No, 2 for Cancel.
    int Run(unsigned buttons, unsigned icon, const char* checkLabel, const char* title, const char* fullText,
            const char* mainText, const char* detailText, const char* yesLabel, const char* noLabel);

    KytWindow* owner;
    bool checkBoxState = false;
};

class DialogCheckMsgbox : public KytCarbonDialog {
public:
    DialogCheckMsgbox(KytWindow* owner, CheckMsgboxModel* model, unsigned buttons, unsigned icon,
                      const std::string& checkLabel, const std::string& title, const std::string& mainText,
                      const std::string& detailText, const std::string& yesLabel, const std::string& noLabel);
    int Run();
    // 'ok  ', 'not!' and 'Btn3' close the box.
    bool HandleCommand(UInt32 command, bool& close) override;

    // The vertical layout from the growths FitTextHeight reported (negative
    // ones count as 0) and the main text's fitted height: the main text's new
    // height, how far the detail text moves down and how far the check box,
    // the buttons and the window's bottom edge move.
    struct Layout {
        int mainHeight;
        int shift;
        int total;
    };
    static Layout ComputeLayout(int mainGrowth, int fittedMainHeight, int detailGrowth);

    KytWindow* GetOwner() const { return owner; }
    const std::string& GetCheckLabel() const { return checkLabel; }

private:
    void Fill();

    KytWindow* owner;
    CheckMsgboxModel* model;
    unsigned buttons;
    unsigned icon;
    std::string title;
    std::string checkLabel;
    std::string mainText;
    std::string detailText;
    std::string yesLabel;
    std::string noLabel;
    KytCarbonControl okButton;
    KytCarbonControl cancelButton;
    KytCarbonControl thirdButton;
    KytCarbonControl iconControl;
    KytCarbonControl mainTextControl;
    KytCarbonControl detailTextControl;
    KytCarbonControl checkBox;
    bool initialised = false;
};
