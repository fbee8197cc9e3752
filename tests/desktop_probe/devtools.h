#pragma once
// Evaluating an expression in the first page of a web view through its
// remote-debugging port (the DevTools protocol over a WebSocket).
#include <QJsonValue>
#include <QString>
#include <optional>

// Also gives the page's address in url.
std::optional<QJsonValue> evaluate_in_page(int port, const QString& expression, QString* url);
