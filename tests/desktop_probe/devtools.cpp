#include "devtools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

namespace {

constexpr int kWaitMs = 5000;

std::optional<QByteArray> http_get(int port, const QByteArray& path) {
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", port);
  if (!socket.waitForConnected(kWaitMs)) return std::nullopt;
  socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  QByteArray all;
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kWaitMs)) all += socket.readAll();
  all += socket.readAll();
  qsizetype body = all.indexOf("\r\n\r\n");
  if (!all.startsWith("HTTP/1.1 200") || body < 0) return std::nullopt;
  return all.mid(body + 4);
}

bool read_exactly(QTcpSocket& socket, qint64 n, QByteArray& out) {
  out.clear();
  while (out.size() < n) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMs)) return false;
    out += socket.read(n - out.size());
  }
  return true;
}

void send_text_frame(QTcpSocket& socket, const QByteArray& payload) {
  QByteArray frame;
  frame.append(char(0x81));
  if (payload.size() < 126) {
    frame.append(char(0x80 | payload.size()));
  } else {
    frame.append(char(0x80 | 126));
    frame.append(char((payload.size() >> 8) & 0xff));
    frame.append(char(payload.size() & 0xff));
  }
  quint32 key = QRandomGenerator::global()->generate();
  char mask[4] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
  frame.append(mask, 4);
  for (qsizetype i = 0; i < payload.size(); ++i) frame.append(char(payload[i] ^ mask[i % 4]));
  socket.write(frame);
}

// One whole message (frames joined); nothing on a closed or broken stream.
std::optional<QByteArray> read_message(QTcpSocket& socket) {
  QByteArray message, bytes;
  for (;;) {
    if (!read_exactly(socket, 2, bytes)) return std::nullopt;
    bool final = bytes[0] & 0x80;
    int opcode = bytes[0] & 0x0f;
    quint64 length = bytes[1] & 0x7f;
    if (length >= 126) {
      int extra = length == 126 ? 2 : 8;
      if (!read_exactly(socket, extra, bytes)) return std::nullopt;
      length = 0;
      for (char b : bytes) length = (length << 8) | quint8(b);
    }
    if (!read_exactly(socket, qint64(length), bytes)) return std::nullopt;
    if (opcode == 0x8) return std::nullopt;
    if (opcode == 0x1 || opcode == 0x0) message += bytes;
    if (final && (opcode == 0x1 || opcode == 0x0)) return message;
  }
}

}  // namespace

std::optional<QJsonValue> evaluate_in_page(int port, const QString& expression, QString* url) {
  auto list = http_get(port, "/json");
  if (!list) return std::nullopt;
  QJsonObject page;
  for (const auto& target : QJsonDocument::fromJson(*list).array()) {
    if (target.toObject()["type"].toString() == "page") {
      page = target.toObject();
      break;
    }
  }
  if (page.isEmpty()) return std::nullopt;
  if (url) *url = page["url"].toString();
  QUrl ws(page["webSocketDebuggerUrl"].toString());

  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", port);
  if (!socket.waitForConnected(kWaitMs)) return std::nullopt;
  socket.write("GET " + ws.path().toUtf8() +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  QByteArray head;
  while (!head.contains("\r\n\r\n")) {
    if (!socket.waitForReadyRead(kWaitMs)) return std::nullopt;
    head += socket.read(1);
    while (!head.contains("\r\n\r\n") && socket.bytesAvailable() > 0) head += socket.read(1);
  }
  if (!head.startsWith("HTTP/1.1 101")) return std::nullopt;

  QJsonObject params{{"expression", expression}, {"returnByValue", true}};
  QJsonObject call{{"id", 1}, {"method", "Runtime.evaluate"}, {"params", params}};
  send_text_frame(socket, QJsonDocument(call).toJson(QJsonDocument::Compact));
  while (auto message = read_message(socket)) {
    QJsonObject reply = QJsonDocument::fromJson(*message).object();
    if (reply["id"].toInt() != 1) continue;
    QJsonObject result = reply["result"].toObject()["result"].toObject();
    return result.contains("value") ? result["value"] : QJsonValue();
  }
  return std::nullopt;
}
