/*
 * Keeps the rules scene's delegate; init has nothing to load.
 */
#include "DeleteAccountRulesViewModel.h"

DeleteAccountRulesViewModel::DeleteAccountRulesViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeleteAccountRulesViewModel::init(OpenParams) { }
