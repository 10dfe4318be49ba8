/*
 * Builds a fixed 320 x 220 dialog with a title bar, a combo box of environment names and an OK
 * button, and connects it to a view model that takes this window as its delegate. The view model
 * fills and selects the box through the two delegate methods, and OK hands the box's current row
 * index back to it.
 */
#include "SwitchEnvironmentWindow.h"

#include <utility>

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

SwitchEnvironmentWindow::SwitchEnvironmentWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
    m_viewModel = std::make_shared<SwitchEnvironmentViewModel>(this);
    buildUi();
    // init runs after buildUi, so any delegate call it makes already finds m_environments built.
    m_viewModel->init(initParams());
}

SwitchEnvironmentWindow::~SwitchEnvironmentWindow() = default;

void SwitchEnvironmentWindow::buildUi()
{
    loadStyleSheet(QStringLiteral(":/style/switchenvironmentwindow.qss"));
    setFixedSize(320, 220);
    auto* layout = newVBoxLayout();
    setLayout(layout);

    layout->addWidget(newDialogTitleBar(this, tr("Switch Environment"),
                                        { QStringLiteral("title"), QStringLiteral("title"), Qt::AlignCenter }));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(new QLabel(tr("Select Environment"), body));
    m_environments = new QComboBox(body);
    bodyLayout->addWidget(m_environments);
    bodyLayout->addStretch();
    m_ok = new UxDefaultButton(body);
    m_ok->setObjectName(QStringLiteral("btn"));
    m_ok->setFixedSize(97, 25);
    m_ok->setText(tr("OK"));
    bodyLayout->addWidget(m_ok, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(body);

    // An empty combo box reports current index -1, and that value reaches switchEnvironment
    // unchanged.
    connect(m_ok, &QPushButton::clicked, this,
            [this] { m_viewModel->switchEnvironment(m_environments->currentIndex()); });
}

void SwitchEnvironmentWindow::setEnvironmentNames(std::vector<std::string> names)
{
    // Each entry's item data is its position: names {a, b} give a with data 0 and b with data 1.
    // addItem appends, so a second call adds after the first set and its data starts again at 0.
    int position = 0;
    for (const std::string& name : names)
        m_environments->addItem(QString::fromStdString(name), position++);
}

void SwitchEnvironmentWindow::setCurrentEnvironment(int index)
{
    m_environments->setCurrentIndex(index);
}
