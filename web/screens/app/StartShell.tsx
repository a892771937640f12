// What the window shows while a stored token is checked: the signed-in home's background and
// header, with nothing in them, so neither the sign-in screen nor a text flashes by.
/** The id of the page's own copy of the shell, shown until the app has rendered. */
export const START_SHELL_ID = 'qb-start';

export function StartShell() {
  return (
    <div className="qb-home" aria-busy="true" aria-label="불러오는 중…">
      <div className="qb-home__body">
        <div className="qb-list">
          <div className="qb-list__head">
            <span className="qb-list__title">{'\u00a0'}</span>
          </div>
        </div>
      </div>
    </div>
  );
}
