#pragma once
#include <memory>
#include <string>

#include "FileProgressViewModel.h"

// The rows of the install progress window (view type 12): installs of
// cloud-disk APKs onto devices. Its "param" is {"apks": [file names],
// "devices": [device ids]}.
class InstallProgressViewModel : public FileProgressViewModel,
                                 public std::enable_shared_from_this<InstallProgressViewModel> {
    Q_OBJECT
public:
    using Delegate = FileProgressViewModel::Delegate;

    explicit InstallProgressViewModel(Delegate* delegate);

public Q_SLOTS:
    void onFileInstallResult(std::string deviceId, std::string filename, bool success);

protected:
    void connectResults() override;
};
