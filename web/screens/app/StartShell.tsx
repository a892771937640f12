// What the window shows while a stored token is checked: the signed-in home's background and
// header around the loading text, so the sign-in screen never flashes by and the room list's
// own loading text takes its place without a jump.
/** The id of the page's own copy of the shell, shown until the app has rendered. */
export const START_SHELL_ID = 'qb-start';

export function StartShell() {
  return (
    <div className="qb-home">
      <div className="qb-home__body">
        <div className="qb-list">
          <div className="qb-list__head">
            <span className="qb-list__title">{'\u00a0'}</span>
          </div>
          <div className="qb-list-empty" role="status">
            <p className="qb-list-empty__desc">불러오는 중…</p>
          </div>
        </div>
      </div>
    </div>
  );
}
