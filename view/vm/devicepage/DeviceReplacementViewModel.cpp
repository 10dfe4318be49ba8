/*
 * Stores the delegate; init reads no parameters and connects nothing.
 */
#include "DeviceReplacementViewModel.h"

DeviceReplacementViewModel::DeviceReplacementViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeviceReplacementViewModel::init(OpenParams)
{
}
