#pragma once

// The modal dialog framework: hosts and transitions, the content base and look, the
// confirm and text-input dialogs and the preset menu's content.
#include "toolkit/dialog/ConfirmDialog.h"
#include "toolkit/dialog/DialogHost.h"
#include "toolkit/dialog/ModalContent.h"
#include "toolkit/dialog/PresetCallout.h"
#include "toolkit/dialog/TextInputDialog.h"
