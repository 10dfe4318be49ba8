/*
 * Keeps the window's delegate; init does nothing, and the scenes do the work.
 */
#include "DeleteAccountViewModel.h"

DeleteAccountViewModel::DeleteAccountViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeleteAccountViewModel::init(OpenParams) { }
