export class RealtimeServer {
  constructor(svc) { this.svc = svc; }
  handleUpgrade(req, socket) { socket.destroy(); }
  close() {}
}
