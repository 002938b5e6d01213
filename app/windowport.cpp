/*
 * Maps each Control to its name on the form; the form builder sets that name as the widget's
 * object name and the window's text trace records it. The switch has one case per enumerator, so a
 * control added to the enum needs a case here, or its name comes back as "?".
 */
#include "app/windowport.h"

const char* ControlName(Control c) {
    switch (c) {
        case Control::laScannerStatus:
            return "laScannerStatus";
        case Control::laScanned:
            return "laScanned";
        case Control::Label1:
            return "Label1";
        case Control::Label2:
            return "Label2";
        case Control::Label3:
            return "Label3";
        case Control::laRecordSize:
            return "laRecordSize";
        case Control::laCntr:
            return "laCntr";
        case Control::laLsm:
            return "laLsm";
        case Control::Label4:
            return "Label4";
        case Control::Label5:
            return "Label5";
        case Control::buScanStart:
            return "buScanStart";
        case Control::cbEndlessScan:
            return "cbEndlessScan";
        case Control::cbWaitForStrobe:
            return "cbWaitForStrobe";
        case Control::Edit1:
            return "Edit1";
        case Control::sbTimeFactor:
            return "sbTimeFactor";
        case Control::cbPhysMem:
            return "cbPhysMem";
        case Control::edZusatzinfo:
            return "edZusatzinfo";
        case Control::buClearUser:
            return "buClearUser";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to Control; it
    // also keeps the function from ending without a return.
    return "?";
}
