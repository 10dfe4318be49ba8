#pragma once
#include <memory>
#include <string>

#include "FileProgressViewModel.h"

// The rows of the push progress window (view type 13): pushes of cloud-disk
// files onto devices. Its "param" is {"files": [file names], "devices": [device
// ids]}.
class PushFilesProgressViewModel : public FileProgressViewModel,
                                   public std::enable_shared_from_this<PushFilesProgressViewModel> {
    Q_OBJECT
public:
    using Delegate = FileProgressViewModel::Delegate;

    explicit PushFilesProgressViewModel(Delegate* delegate);

public Q_SLOTS:
    void onFilePushResult(std::string deviceId, std::string filename, bool success);

protected:
    void connectResults() override;
};
