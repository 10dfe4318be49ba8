/*
 * Holds the submitted scene's delegate; init has nothing to set up.
 */
#include "DeleteAccountDeleteSubmittedViewModel.h"

DeleteAccountDeleteSubmittedViewModel::DeleteAccountDeleteSubmittedViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeleteAccountDeleteSubmittedViewModel::init(OpenParams) { }
