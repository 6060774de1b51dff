#pragma once

#include <QObject>

// Receives the PipeWire node of mutter's virtual monitor stream.
class VirtualMonitorNode final : public QObject {
    Q_OBJECT

public:
    unsigned id = 0;

signals:
    void Added();

public slots:
    void OnAdded(uint node) {
        id = node;
        emit Added();
    }
};
