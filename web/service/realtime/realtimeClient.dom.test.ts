import { createRealtimeClient, realtimeEndpoint, renewalDelayMs } from './realtimeClient';
import { realtimeOrigin, realtimeSocketOrigin } from '../../testing/serviceAddresses';

describe('realtime client', () => {
  it.each([
    [realtimeOrigin, `${realtimeSocketOrigin}/realtime/v1`],
    [`${realtimeOrigin}/`, `${realtimeSocketOrigin}/realtime/v1`],
    ['https://project.example.com/base', 'wss://project.example.com/base/realtime/v1'],
    ['http://127.0.0.1:9000', 'ws://127.0.0.1:9000/realtime/v1'],
  ])('the endpoint of %s is %s', (url, endpoint) => {
    expect(realtimeEndpoint(url)).toBe(endpoint);
  });

  it.each([
    [3600, 3_540_000],
    [65, 5000],
    [30, 5000],
    [0.5, 5000],
    [0, null],
    [-1, null],
    [NaN, null],
    [Infinity, null],
    ['3600', null],
    [undefined, null],
  ])('a token lifetime of %s s renews after %s ms', (expiresIn, delay) => {
    expect(renewalDelayMs(expiresIn)).toBe(delay);
  });

  it('loads the library on demand and connects with the key and 5 events per second', async () => {
    const client = (await createRealtimeClient(realtimeOrigin, 'pk_test')) as unknown as {
      endpointURL(): string;
      disconnect(): Promise<unknown>;
    };
    expect(client.endpointURL()).toBe(
      `${realtimeSocketOrigin}/realtime/v1/websocket?apikey=pk_test&eventsPerSecond=5&vsn=2.0.0`,
    );
    await client.disconnect();
  });
});
