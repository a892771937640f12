// The sign-in link of the program's own scheme: sorvanehold://login?ticket=…

export const TICKET_MIN_LENGTH = 16;
export const TICKET_MAX_LENGTH = 128;

export function parseLoginTicket(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'sorvanehold:') return null;
  // Opaque-path forms (sorvanehold:login?… or sorvanehold:///login?…) carry the target in the path.
  const target = url.host !== '' ? url.host : url.pathname.replace(/^\/+/, '').split('/')[0];
  if (target !== 'login') return null;
  const ticket = url.searchParams.get('ticket');
  if (ticket === null) return null;
  if (ticket.length < TICKET_MIN_LENGTH || ticket.length > TICKET_MAX_LENGTH) return null;
  return ticket;
}

/** The first ticket found in a list of links; the rest are ignored. */
export function firstLoginTicket(urls: readonly string[]): string | null {
  for (const url of urls) {
    const ticket = typeof url === 'string' ? parseLoginTicket(url) : null;
    if (ticket !== null) return ticket;
  }
  return null;
}
